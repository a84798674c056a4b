#include "commands/vault/listing/listing_commands.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/vault/listing/listing_task.hpp"
#include "commands/vault/listing/vault_snapshot.hpp"
#include "commands/vault/scan_cmds/hide_gitignored_flag.hpp"
#include "commands/vault/scan_cmds/scan_commands.hpp"
#include "paths/path_forms.hpp"
#include "shell/dispatcher/command_registry.hpp"
#include "vault/git_ignore/folder_tree_record.hpp"
#include "vault/scan/vault_files.hpp"

namespace brelto::commands::vault {

namespace {

namespace fs = std::filesystem;
using brelto::vault::FolderNode;
using brelto::vault::VaultEntry;
using brelto::vault::VaultFileVisibility;
using Entries = std::vector<VaultEntry>;
using MaybeEntries = std::optional<Entries>;

// The folder as the page named it, with a verbatim prefix and a leading
// "~" resolved; nothing else is checked or trimmed.
fs::path listed_folder(const std::string& path) { return fs::path(brelto::vault::normalize_user_path(path)); }

}  // namespace

void register_listing_commands(shell::CommandRegistry& registry) {
  // The command table runs each body on the blocking pool.
  registry.add("list_vault", {"path"}, [](std::string path) {
    return run_listing_task<Entries>("list_vault", [&] { return list_vault_with_settings(listed_folder(path)); });
  });

  registry.add("list_vault_tree", {"path"}, [](std::string path) {
    return run_listing_task<MaybeEntries>("list_vault_tree",
                                          [&] { return list_vault_tree_with_settings(listed_folder(path)); });
  });

  registry.add("read_vault_snapshot", {"path"}, [](std::string path) {
    // The settings are read before the cache, whatever the cache holds.
    const bool hide = hide_gitignored_flag();
    return run_listing_task<MaybeEntries>("read_vault_snapshot", [&]() -> Result<MaybeEntries> {
      return read_vault_snapshot(listed_folder(path), hide);
    });
  });

  // No `visibility` (or null) asks for no kind at all: the reply is empty
  // once the folder is known to exist.
  registry.add("list_vault_files", {"path", "visibility"},
               [](std::string path, std::optional<VaultFileVisibility> visibility) {
                 return run_listing_task<Entries>("list_vault_files", [&] {
                   return brelto::vault::collect_vault_files(listed_folder(path),
                                                             visibility.value_or(VaultFileVisibility{}));
                 });
               });

  registry.add("list_vault_folders", {"path"}, [](std::string path) {
    return run_listing_task<std::vector<FolderNode>>(
        "list_vault_folders", [&] { return list_vault_folders_with_icons(listed_folder(path)); });
  });
}

}  // namespace brelto::commands::vault
