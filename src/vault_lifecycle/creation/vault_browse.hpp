#pragma once
// The vault-location browser: the sub-folders of one folder, whether each
// already holds notes, and new folders made while browsing.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "vault_lifecycle/creation/vault_browse_record.hpp"

namespace brelto::vault_lifecycle {

// The most sub-folders one reply holds: the first found, before sorting.
inline constexpr std::size_t kMaxBrowseFolders = 500;
// The most directory entries read to tell whether a folder holds notes.
inline constexpr std::size_t kMarkdownProbeBudget = 200;

inline constexpr std::string_view kNoHomeDirectory = "Could not determine the home directory";

// True when a file (or link) whose name ends in ".md", in any letter case,
// lies in `folder` or in one of its sub-folders whose names do not start
// with a dot, among the first kMarkdownProbeBudget entries read. Each
// folder's listing is read whole before the folder found last is entered.
bool folder_holds_markdown(const std::filesystem::path& folder);

// The sub-folders of `path` (trimmed; it must be an absolute, existing
// folder), or of `home` when `path` is absent or blank. Names starting with
// a dot and links are left out; at most kMaxBrowseFolders, sorted by their
// lower-case names.
Result<VaultBrowseListing> list_vault_browse_folders(const std::optional<std::string>& path,
                                                     const std::optional<std::filesystem::path>& home);

// Makes the folder `name` (trimmed) inside `parent` (trimmed; an absolute,
// existing folder), with any missing parents. The new folder's path as
// text. Refuses an empty name, "." and "..", a separator or NUL, a leading
// dot, and anything already standing at the new path.
Result<std::string> create_browse_folder(std::string_view parent, std::string_view name);

}  // namespace brelto::vault_lifecycle
