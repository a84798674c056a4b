#pragma once
// Which vault a command works in. Every call reads `vaults.json` afresh and
// asks the file system for canonical forms, so a vault switched in another
// window is seen by the very next command. A path text holding a NUL is
// refused before anything else ("Path must not contain a NUL character").
// Nothing here logs.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "vault_boundary/vault_root.hpp"

namespace brelto::vault_lifecycle {
struct VaultList;
}

namespace brelto::vault_boundary {

inline constexpr std::string_view kNoActiveVault = "No active vault selected";
inline constexpr std::string_view kVaultUnavailable = "Active vault is not available";
inline constexpr std::string_view kVaultMismatch = "Vault path must match the active vault";

// The active vault of the vault list; none when it names none (or only
// white space). "Active vault is not available" when its folder is gone;
// the vault list's own errors unchanged.
Result<std::optional<VaultRoot>> read_active_vault();

// `text` through `normalize_user_path`, canonicalised, and required to be a
// folder; "Active vault is not available" otherwise (a NUL: its own text).
Result<VaultRoot> open_vault_root(std::string_view text);

// The vault a command works in. A `vault_path` that is absent or blank
// means the active vault ("No active vault selected" without one). A given
// one must open and, with or without an active vault, be the active vault
// or one the vault list knows ("Vault path must match the active vault").
// A vault list that cannot be read fails the call, as does an active vault
// whose folder is gone.
Result<VaultRoot> resolve_active_vault(const std::optional<std::string>& vault_path);

// The vault named by a command that takes a `vaultPath` of its own and
// writes or deletes there: it must open ("Active vault is not available",
// also for a blank one) and be the active vault or one the vault list
// knows ("Vault path must match the active vault"), compared on canonical
// paths, so "/" or a link to somewhere else is refused.
Result<VaultRoot> resolve_registered_vault(std::string_view vault_path);

// Appends `text` unless it is blank or already there (byte for byte).
void add_vault_candidate(std::vector<std::string>& candidates, std::string_view text);

// The vaults the list knows, in this order: the entries, the active vault,
// the hidden defaults, then the default vault path. Candidates that do not
// open are left out silently.
std::vector<VaultRoot> known_vault_roots(const vault_lifecycle::VaultList& list);

// The known vault that holds an absolute path (the deepest one; among
// equally deep ones the last listed); none for a relative path, when no
// known vault holds it or when the vault list cannot be read. Refused with
// "Path must stay inside the active vault" when the path cannot be
// canonicalised.
Result<std::optional<VaultRoot>> resolve_vault_arg(std::string_view path);

// The vault of a note command: with `vault_path` (even a blank one),
// `resolve_active_vault` with it; without, the known vault that holds the
// note path, else the active vault.
Result<VaultRoot> select_note_vault(const std::optional<std::string>& vault_path, std::string_view note_path);

// The vault folder of a listing or reload, through `normalize_user_path`.
// An existing folder (links followed) must be a registered vault, as for
// `resolve_registered_vault`; a path that names no folder comes back as it
// is, for the command's own "does not exist" answer: there is nothing to
// walk there.
Result<std::filesystem::path> resolve_listed_vault(std::string_view path);

}  // namespace brelto::vault_boundary
