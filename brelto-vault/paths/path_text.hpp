#pragma once
// A path as text for an entry: its bytes as UTF-8 with what cannot be
// represented replaced by U+FFFD, its last component and that component's
// extension.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brelto::paths {

std::string path_text(const std::filesystem::path& path);

// The last component of the path as text: trailing slashes and `.`
// components do not count; none when the path ends in `..`, is a root or
// is empty.
std::optional<std::string> path_file_name(const std::filesystem::path& path);

// The text after the last dot of a file name, when that dot is not its first
// character: "a.tar.gz" gives "gz", "draft." the empty text; ".env" and ".."
// have none.
std::optional<std::string_view> file_name_extension(std::string_view name);

// True when the path names a file whose extension is exactly "md".
bool has_md_extension(const std::filesystem::path& path);

}  // namespace brelto::paths
