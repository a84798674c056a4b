/*
 * Renames a vault folder within its parent. check_folder_rename validates the texts, and
 * rename_vault_folder_on_disk then confirms the folder exists and resolves inside the vault. It
 * builds the new relative path from the parent as spelled, refuses a taken name or a target
 * outside the vault, renames on disk, reports the move and carries the folder-icon entries along.
 * Icon failures only log, because the folder has already moved.
 */
#include "commands/vault/folders/rename_vault_folder.hpp"

#include <system_error>

#include <fmt/core.h>

#include "base/atomic_file.hpp"
#include "commands/vault/folders/folder_containment.hpp"
#include "commands/vault/folders/folder_log.hpp"
#include "commands/vault/folders/vault_relative_folder.hpp"
#include "log/log.hpp"
#include "paths/file_name.hpp"
#include "text/unicode.hpp"
#include "vault/folder_icons/folder_icon_entries.hpp"
#include "vault_changes/vault_changes.hpp"

namespace brelto::commands {

namespace {

namespace fs = std::filesystem;



// Strips from the end, in place, every character is_folder_separator accepts.
void trim_trailing_separators(std::string_view& text) {
  while (!text.empty() && is_folder_separator(text.back())) text.remove_suffix(1);
}

// The folder that holds the last name of `relative`, as spelled there;
// trailing separators and `.` names do not count as the last name.
std::string_view parent_text(std::string_view relative) {
  // Example: "a/b/./" trims to "a/b/.", whose last name "." is skipped, leaving "a/b". Next, "b"
  // is taken as the last name, leaving "a", and the final trim returns "a". A single name such as
  // "b" gives an empty parent.
  for (;;) {
    trim_trailing_separators(relative);
    const std::size_t cut = relative.find_last_of("/\\");
    const std::string_view last = cut == std::string_view::npos ? relative : relative.substr(cut + 1);
    relative = cut == std::string_view::npos ? std::string_view{} : relative.substr(0, cut);
    if (last != ".") break;
  }
  trim_trailing_separators(relative);
  return relative;
}

}  // namespace

Result<FolderRenameRequest> check_folder_rename(std::string_view folder_path, std::string_view new_name) {
  auto relative = vault_relative_folder(folder_path);
  if (!relative) return fail(std::move(relative).error());
  // The new name is trimmed of white space before the checks, so " x " renames to "x" and a name
  // of only white space counts as empty.
  const std::string_view name = text::trim_white_space(new_name);
  if (name.empty()) return fail(std::string("Folder name cannot be empty"));
  if (auto valid = brelto::paths::validate_file_name(name, "Invalid folder name"); !valid) {
    return fail(std::move(valid).error());
  }
  return FolderRenameRequest{std::move(*relative), std::string(name)};
}

Result<FolderRenameReply> rename_vault_folder_on_disk(const fs::path& vault, std::string_view folder_path,
                                                      std::string_view new_name) {
  auto request = check_folder_rename(folder_path, new_name);
  if (!request) return fail(std::move(request).error());

  const std::vector<std::string> names = folder_components(request->relative);
  const fs::path source = join_folder(vault, request->relative);
  std::error_code error;
  const fs::file_status status = fs::status(source, error);
  if (error || !fs::exists(status)) return fail(fmt::format("Folder does not exist: {}", folder_path));
  if (!fs::is_directory(status)) return fail(fmt::format("Not a folder: {}", folder_path));
  // Only `.` names: the vault itself, which cannot be renamed from inside.
  if (names.empty()) return fail(std::string(kFolderPathIsRoot));
  auto canonical_source = canonical_inside_vault(vault, source, kFolderPathEscapes);
  if (!canonical_source) return fail(std::move(canonical_source).error());

  const std::string old_path = slash_form(request->relative);
  // The comparison is exact, so a case-only change such as "Notes" to "notes" still goes on to the
  // rename.
  if (names.back() == request->new_name) return FolderRenameReply{old_path, old_path};

  const std::string_view parent = parent_text(request->relative);
  // Example: relative "a\\b" with new name "c" has parent text "a", giving "a/c". A top-level
  // folder gives just "c".
  const std::string new_relative =
      parent.empty() ? request->new_name : slash_form(parent) + "/" + request->new_name;
  const fs::path target = source.parent_path() / request->new_name;
  // Not `exists`: a dangling link at the target still takes the name.
  const fs::file_status taken = fs::symlink_status(target, error);
  if (!error && fs::exists(taken)) return fail(fmt::format("Folder '{}' already exists", new_relative));
  // The target does not exist yet, so this checks where it would resolve and that the folder
  // holding it lies inside the vault.
  if (auto inside = canonical_inside_vault(vault, target, kFolderPathEscapes); !inside) {
    return fail(std::move(inside).error());
  }

  // On failure nothing is reported as moved and the icon entries are left as they were.
  error = rename_file(source, target);
  if (error) return fail(fmt::format("Failed to rename folder: {}", error.message()));
  // The change is reported as a move from source to target, not as a removal followed by a
  // creation.
  vault_changes::mark_vault_folder_moved(vault, source, target);

  // Icon entries move from old_path to new_relative, both in slash form, but only when the icon
  // file itself resolves inside the vault.
  if (!folder_icons_file_inside_vault(vault)) {
    log::warn(kFoldersLogTarget, "Folder renamed but folder-icon metadata could not follow: {}",
              "the folder-icon file lies outside the vault");
  } else if (auto moved = brelto::vault::rename_folder_icon_entries(vault, old_path, new_relative); !moved) {
    log::warn(kFoldersLogTarget, "Folder renamed but folder-icon metadata could not follow: {}", moved.error());
  }
  return FolderRenameReply{old_path, new_relative};
}

}  // namespace brelto::commands
