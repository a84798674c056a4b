#pragma once
// Listing a vault: the reload command, and the bodies of the listing
// commands (their wrappers belong to the vault file commands). Each body
// gets the vault path already passed through `normalize_user_path`.

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "base/result.hpp"
#include "vault/entries/vault_entry.hpp"
#include "vault/git_ignore/folder_tree.hpp"

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

// A listing's entries, shared with the note cache held in memory when
// nothing was filtered out; written as the plain list.
struct ListedEntries {
  std::shared_ptr<const std::vector<brelto::vault::VaultEntry>> entries;
};

// The entries through the note cache (a warm scan when it can), without
// what git ignores unless the user turned that off.
Result<ListedEntries> list_vault_with_settings(const std::filesystem::path& vault);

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

template <>
struct brelto::json::Codec<brelto::commands::ListedEntries> {
  using List = std::vector<brelto::vault::VaultEntry>;
  template <class Src>
  static bool read(Src& src, brelto::commands::ListedEntries& out) {
    auto list = std::make_shared<List>();
    if (!Codec<List>::read(src, *list)) return false;
    out.entries = std::move(list);
    return true;
  }
  template <class Out>
  static void write(Out& out, const brelto::commands::ListedEntries& value) {
    if (value.entries) {
      Codec<List>::write(out, *value.entries);
    } else {
      Codec<List>::write(out, List{});
    }
  }
};
