#pragma once
// `vaults.json`, the per-user list of registered vaults and the active one.
// No copy is kept: every caller reads the file afresh, and the list is only
// ever replaced whole.
//
// A process started for one vault (`--brelto-vault-instance`) sees that
// vault as the active one in everything it reads, and never changes the
// active vault stored in the file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "vault_lifecycle/vault_list_record.hpp"

namespace brelto::vault_lifecycle {

inline constexpr std::string_view kVaultListFileName = "vaults.json";

// The stored list with its paths normalised (verbatim prefixes removed, "~"
// expanded) and its colours reduced to workspace colour names; the empty
// list when there is no file.
Result<VaultList> read_vault_list();
// The same, as seen by the window of `instance_vault` (none: an ordinary
// window).
Result<VaultList> read_vault_list(const std::optional<std::string>& instance_vault);

// Stores `list`: verbatim prefixes removed, colours reduced as on reading,
// paths otherwise as given ("~" stays unexpanded). A stored file that cannot
// be read or parsed is reported and never overwritten.
Status write_vault_list(VaultList list);
// The same from a per-vault window or an ordinary one.
Status write_vault_list(VaultList list, bool per_vault_window);

// The list in one file as stored, unnormalised; the empty list when the
// file's metadata cannot be read.
Result<VaultList> parse_vault_list_file(const std::filesystem::path& path);

// Every path of the list (entry paths, active_vault, default_workspace_path,
// hidden_defaults) without its verbatim prefix.
VaultList strip_vault_list_prefixes(VaultList list);

// The file's bytes: pretty-printed, every member present, no line break
// after the closing brace.
std::string vault_list_file_text(const VaultList& list);

}  // namespace brelto::vault_lifecycle
