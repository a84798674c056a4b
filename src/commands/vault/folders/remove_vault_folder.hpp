#pragma once
// Removing a vault folder for good, with its folder icons and those of the
// folders below it. Called by the folder deletion command and by the note
// rename and move commands.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::commands {

// A folder of the vault found from the page's text.
struct LocatedFolder {
  std::filesystem::path target;  // the vault joined with the relative path
  std::string relative;          // slash form of the trimmed relative path
};

// The checks before a removal, in order: those of `vault_relative_folder`;
// "Folder path cannot target the vault root" for a path of `.` names only;
// "Folder does not exist: {}" and "Not a folder: {}" (the text as sent);
// then "Folder path cannot escape the vault root" when the folder resolves
// outside the vault, and "Folder path cannot target the vault root" when it
// is a link to the vault itself.
Result<LocatedFolder> locate_vault_folder(const std::filesystem::path& vault, std::string_view folder_path);

// Removes the folder and everything in it (no recycle bin) and drops its
// folder-icon entries; the watcher is told the whole folder is the app's
// own change. Returns the slash form of the removed folder's relative path.
// "Failed to delete folder: {}" when the removal fails, possibly part-way.
Result<std::string> remove_vault_folder(const std::filesystem::path& vault, std::string_view folder_path);

}  // namespace brelto::commands
