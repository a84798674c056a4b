#pragma once
// Listing a vault: the reload command, and the bodies of the listing
// commands (their wrappers belong to the vault file commands). Each body
// gets the vault path already passed through `normalize_user_path`.

#include <filesystem>
#include <optional>
#include <vector>

#include "base/result.hpp"
#include "vault/entries/vault_entry.hpp"
#include "vault/git_ignore/folder_tree.hpp"

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

// The entries through the note cache (a warm scan when it can), without
// what git ignores unless the user turned that off.
Result<std::vector<brelto::vault::VaultEntry>> list_vault_with_settings(const std::filesystem::path& vault);

// The note cache's entries, filtered like `list_vault`; nothing (and no
// scan) when the vault has no usable cache.
Result<std::optional<std::vector<brelto::vault::VaultEntry>>> list_vault_tree_with_settings(const std::filesystem::path& vault);

// The folder tree with the folder icons, without ignored folders.
// "Not a directory: {}".
Result<std::vector<brelto::vault::FolderNode>> list_vault_folders_with_icons(const std::filesystem::path& vault);

// `reload_vault`: only a registered vault folder is added to the asset
// scope and rescanned.
void register_scan_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
