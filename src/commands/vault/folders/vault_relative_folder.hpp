#pragma once
// Folder paths the page sends relative to a vault ("Projects/2024" or
// "Projects\2024"): the text checks, and the forms the folder commands use.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace brelto::commands {

inline constexpr std::string_view kFolderPathEmpty = "Folder path cannot be empty";
inline constexpr std::string_view kFolderPathNotRelative = "Folder path must be relative to the vault root";
inline constexpr std::string_view kFolderPathEscapes = "Folder path cannot escape the vault root";
inline constexpr std::string_view kFolderPathIsRoot = "Folder path cannot target the vault root";

// The folder path trimmed of white space, once it is known to be a relative
// path without `..` or NUL: "Path must not contain a NUL character" first,
// then "Folder path cannot be empty", "Folder path must be
// relative to the vault root" (rooted, drive or UNC prefixed, `C:notes`
// included), "Folder path cannot escape the vault root". `.` components,
// repeated and trailing separators stay in the text.
Result<std::string> vault_relative_folder(std::string_view text);

// Both separators the page may use, "/" and "\".
inline constexpr bool is_folder_separator(char c) { return c == '/' || c == '\\'; }

// Every "\" turned into "/", nothing else changed.
std::string slash_form(std::string_view path);

// The names of a relative path that count: empty and `.` ones dropped.
std::vector<std::string> folder_components(std::string_view relative);

// `vault` with the names of `relative` below it. Both separators count, as
// the page sends either.
std::filesystem::path join_folder(const std::filesystem::path& vault, std::string_view relative);

}  // namespace brelto::commands
