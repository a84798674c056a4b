#include "commands/vault/listing/listing_commands.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/vault/listing/vault_snapshot.hpp"
#include "commands/vault/scan_cmds/hide_gitignored_flag.hpp"
#include "commands/vault/scan_cmds/scan_commands.hpp"
#include "dispatch/command_registry.hpp"
#include "vault/git_ignore/folder_tree_record.hpp"
#include "vault/scan/vault_files.hpp"
#include "vault_boundary/active_vault.hpp"

namespace brelto::commands {

namespace {

namespace fs = std::filesystem;
using brelto::vault::FolderNode;
using brelto::vault::VaultEntry;
using brelto::vault::VaultFileVisibility;
using Entries = std::vector<VaultEntry>;
using MaybeEntries = std::optional<Entries>;

// The folder as the page named it, with a verbatim prefix and a leading
// "~" resolved, nothing trimmed; refused unless it is a registered vault
// (or names no folder at all), before anything is walked, read or written.
template <class T, class Body>
Result<T> list_registered(const std::string& path, Body&& body) {
  auto folder = vault_boundary::resolve_listed_vault(path);
  if (!folder) return fail(std::move(folder).error());
  return body(*folder);
}

}  // namespace

void register_listing_commands(dispatch::CommandRegistry& registry) {
  // The command table runs each body on the blocking pool, whose guard
  // answers a listing that throws with "Task panicked: {}".
  registry.add("list_vault", {"path"}, [](std::string path) {
    return list_registered<ListedEntries>(path,
                                          [](const fs::path& folder) { return list_vault_with_settings(folder); });
  });

  registry.add("list_vault_tree", {"path"}, [](std::string path) {
    return list_registered<MaybeEntries>(path,
                                         [](const fs::path& folder) { return list_vault_tree_with_settings(folder); });
  });

  registry.add("read_vault_snapshot", {"path"}, [](std::string path) {
    return list_registered<MaybeEntries>(path, [](const fs::path& folder) {
      // The settings are read before the cache, whatever the cache holds.
      const bool hide = hide_gitignored_flag();
      return Result<MaybeEntries>(read_vault_snapshot(folder, hide));
    });
  });

  // No `visibility` (or null) asks for no kind at all: the reply is empty
  // once the folder is known to exist.
  registry.add("list_vault_files", {"path", "visibility"},
               [](std::string path, std::optional<VaultFileVisibility> visibility) {
                 return list_registered<Entries>(path, [&](const fs::path& folder) {
                   return brelto::vault::collect_vault_files(folder, visibility.value_or(VaultFileVisibility{}));
                 });
               });

  registry.add("list_vault_folders", {"path"}, [](std::string path) {
    return list_registered<std::vector<FolderNode>>(
        path, [](const fs::path& folder) { return list_vault_folders_with_icons(folder); });
  });
}

}  // namespace brelto::commands
