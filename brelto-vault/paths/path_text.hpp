#pragma once
// A path's last component as text and that component's extension (the
// whole path as text is `path_to_text`, in path_forms).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brelto::paths {

// The last component of the path as text: trailing slashes and `.`
// components do not count; none when the path ends in `..`, is a root or
// is empty.
std::optional<std::string> path_file_name(const std::filesystem::path& path);

// The text after the last dot of a file name, when that dot is not its first
// character: "a.tar.gz" gives "gz", "draft." the empty text; ".env" and ".."
// have none.
std::optional<std::string_view> file_name_extension(std::string_view name);

// True when the path holds a NUL byte, which no system call can take.
inline bool has_nul(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

// True when the path names a file whose extension is exactly "md".
bool has_md_extension(const std::filesystem::path& path);

}  // namespace brelto::paths
