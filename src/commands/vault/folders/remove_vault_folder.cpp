/*
 * Finds a vault folder from the page's relative text and removes it for good. locate_vault_folder
 * runs the text, existence and canonical containment checks. remove_vault_folder then marks the
 * tree as the app's own write, deletes it, reports the change and drops its folder-icon entries. A
 * failed icon cleanup only logs a warning, because the folder is already gone.
 */
#include "commands/vault/folders/remove_vault_folder.hpp"

#include <system_error>

#include <fmt/core.h>

#include "commands/vault/folders/folder_containment.hpp"
#include "commands/vault/folders/folder_log.hpp"
#include "commands/vault/folders/vault_relative_folder.hpp"
#include "log/log.hpp"
#include "vault/folder_icons/folder_icon_entries.hpp"
#include "vault_boundary/path_rules.hpp"
#include "vault_changes/vault_changes.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::commands {

namespace {

namespace fs = std::filesystem;


}  // namespace

Result<LocatedFolder> locate_vault_folder(const fs::path& vault, std::string_view folder_path) {
  auto relative = vault_relative_folder(folder_path);
  if (!relative) return fail(std::move(relative).error());
  // This text check needs no disk access, so "." or "./." is refused before any status call.
  if (folder_components(*relative).empty()) return fail(std::string(kFolderPathIsRoot));

  const fs::path target = join_folder(vault, *relative);
  std::error_code error;
  const fs::file_status status = fs::status(target, error);
  if (error || !fs::exists(status)) return fail(fmt::format("Folder does not exist: {}", folder_path));
  if (!fs::is_directory(status)) return fail(fmt::format("Not a folder: {}", folder_path));

  // fs::status follows links, so a link to a folder passes the directory check above and is judged
  // here by where it resolves.
  auto canonical = canonical_inside_vault(vault, target, kFolderPathEscapes);
  if (!canonical) return fail(std::move(canonical).error());
  // A link to the vault itself: removing "its" contents would empty the vault.
  if (same_path(*canonical, fs::canonical(vault, error))) return fail(std::string(kFolderPathIsRoot));
  return LocatedFolder{target, slash_form(*relative)};
}

Result<std::string> remove_vault_folder(const fs::path& vault, std::string_view folder_path) {
  auto located = locate_vault_folder(vault, folder_path);
  if (!located) return fail(std::move(located).error());

  // The tree is marked before removal so that its deletion events are seen as the app's own and
  // are not reported as outside changes.
  std::error_code error;
  // The watcher only matches absolute paths.
  vault_watcher::mark_self_write_tree(fs::absolute(located->target, error));
  fs::remove_all(located->target, error);
  // Part of the folder may be gone even when the removal failed.
  vault_changes::mark_vault_paths_changed(vault, std::vector<fs::path>{located->target});
  // The failure is returned only after the change has been reported, so caches never keep entries
  // for a partly removed folder.
  if (error) return fail(fmt::format("Failed to delete folder: {}", error.message()));

  // Icon entries are dropped by the folder's slash-form relative path. Any cleanup failure only
  // logs, and the call still succeeds.
  if (!folder_icons_file_inside_vault(vault)) {
    log::warn(kFoldersLogTarget, "Folder deleted but folder-icon metadata could not be cleaned: {}",
              "the folder-icon file lies outside the vault");
  } else if (auto cleaned = brelto::vault::remove_folder_icon_entries(vault, located->relative); !cleaned) {
    log::warn(kFoldersLogTarget, "Folder deleted but folder-icon metadata could not be cleaned: {}", cleaned.error());
  }
  return located->relative;
}

}  // namespace brelto::commands
