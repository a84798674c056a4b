#pragma once
// Comparing paths as the user means them: component by component, where
// empty components (repeated or trailing separators) and `.` do not count,
// every other component compares byte for byte (letter case included) and
// `..` is left to the file system. Callers compare canonical forms when
// links matter.

#include <cstddef>
#include <filesystem>

namespace brelto {

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// `root` is a leading run of the components of `path` (the root itself
// lies inside).
bool path_inside(const std::filesystem::path& path, const std::filesystem::path& root);

// The number of components that count.
std::size_t path_depth(const std::filesystem::path& path);

}  // namespace brelto
