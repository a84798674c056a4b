#pragma once
// The icons the user gave to folders of a vault, kept in
// `.brelto/folder-icons.json` inside the vault and keyed by the folder's
// vault-relative path ("Projects/2024").

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/result.hpp"

namespace brelto::vault {

// Folder key → icon name. The page knows what the names mean.
using FolderIconTable = std::unordered_map<std::string, std::string>;

std::filesystem::path folder_icons_path(const std::filesystem::path& vault);

// Never fails: a missing, unreadable or malformed file reads as no icons.
FolderIconTable read_folder_icons(const std::filesystem::path& file);
FolderIconTable read_vault_folder_icons(const std::filesystem::path& vault);

// Replaces the vault's file with `table` (an empty table removes it). A file
// that cannot be read is first kept aside as "folder-icons.json.bak-<secs>".
Status write_folder_icons(const std::filesystem::path& vault, const FolderIconTable& table);

}  // namespace brelto::vault
