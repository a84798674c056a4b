#pragma once
// Changing single entries of a vault's folder icons: the page's
// `set_folder_icon` and the folder rename and delete commands.
//
// Each call reads, changes and writes the whole file; calls for one vault
// are serialised within the process so two updates never lose one another.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::vault {

// The key of `folder` as the page sends it: trimmed, in the form of
// `normalize_relative_path`, with no `..`; "Folder path cannot be empty",
// "Folder path must stay inside the vault root".
Result<std::string> folder_icon_key(std::string_view folder);

// Sets (or, for no icon or a blank one, clears) the icon of `folder`, a
// vault-relative path. "Folder path cannot be empty", "Folder path must stay
// inside the vault root".
Status set_folder_icon_entry(const std::filesystem::path& vault, std::string_view folder,
                             const std::optional<std::string>& icon);

// Moves the entries of `old_folder` and everything below it to `new_folder`.
Status rename_folder_icon_entries(const std::filesystem::path& vault, std::string_view old_folder,
                                  std::string_view new_folder);

// Drops the entries of `folder` and everything below it.
Status remove_folder_icon_entries(const std::filesystem::path& vault, std::string_view folder);

}  // namespace brelto::vault
