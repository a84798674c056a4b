#pragma once
// Renaming a vault folder in place (it keeps its parent), with its folder
// icons and those of the folders below it moving along.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::commands {

// Written as {"old_path", "new_path"}: vault-relative, "/" separated.
struct FolderRenameReply {
  std::string old_path;
  std::string new_path;
};

// The checked arguments of a rename: the folder's relative path (trimmed)
// and the new name (trimmed).
struct FolderRenameRequest {
  std::string relative;
  std::string new_name;
};

// The text checks alone, in order: those of `vault_relative_folder`, then
// "Folder name cannot be empty" and "Invalid folder name".
Result<FolderRenameRequest> check_folder_rename(std::string_view folder_path, std::string_view new_name);

// Renames `folder_path` (relative to `vault`) to `new_name`. The same name
// changes nothing. The folder and its new place must resolve inside the
// vault ("Folder path cannot escape the vault root"). No self-write is
// recorded: the watcher reports the moved paths as outside changes.
Result<FolderRenameReply> rename_vault_folder_on_disk(const std::filesystem::path& vault, std::string_view folder_path,
                                                      std::string_view new_name);

}  // namespace brelto::commands
