#pragma once
// Paths from the page made safe to use inside a settled vault, and the two
// path checks of the vault-location browser and the Getting Started vault.
//
// Containment is always judged on canonical forms (links resolved), so
// neither `..` nor a link inside the vault can reach outside it. Every
// check here first refuses a text holding a NUL ("Path must not contain a
// NUL character", not logged): the system would see the path cut short.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "vault_boundary/vault_root.hpp"

namespace brelto::vault_boundary {

inline constexpr std::string_view kFileDoesNotExist = "File does not exist";

// `path` through `normalize_user_path`; a relative one joined to the
// vault's `root`. With `writable` the file may be missing (its nearest
// existing ancestor decides); without, it must exist ("File does not
// exist"). Outside the vault: "Path must stay inside the active vault".
// The checked path comes back spelled on top of `root`, never in canonical
// form. Each refusal is logged at warn level under "vault".
Result<std::string> resolve_path_in_active_vault(const VaultRoot& vault, std::string_view path, bool writable);

// Every path, in order, with `writable` off; the first refusal is the
// result and the paths after it are not looked at.
Result<std::vector<std::string>> resolve_paths_in_active_vault(const VaultRoot& vault,
                                                               const std::vector<std::string>& paths);

// A plain relative path below the vault (a folder to create, the trash
// folder) joined to `root`: blank, absolute, `..` anywhere or `.` at the
// start are refused, as is anything whose canonical form leaves the vault.
// Every refusal is "Path must stay inside the active vault"; nothing is
// logged.
Result<std::filesystem::path> join_relative_in_vault(const VaultRoot& vault, std::string_view relative);

// `text` as sent, required to be absolute ("Folder path must be absolute")
// and an existing folder, links followed ("Not a folder: {}").
Result<std::filesystem::path> require_absolute_folder(std::string_view text);

// A given, non-empty target through `normalize_user_path`; otherwise the
// default vault path.
Result<std::string> getting_started_target(const std::optional<std::string>& target);

}  // namespace brelto::vault_boundary
