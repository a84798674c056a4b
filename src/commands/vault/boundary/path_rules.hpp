#pragma once
// The path rules of the active-vault checks: blank texts, component-wise
// equality and containment of canonical paths, and the canonical form of a
// path whose last components do not exist yet.

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace brelto::commands::vault {

inline constexpr std::string_view kOutsideVault = "Path must stay inside the active vault";

// Empty, or Unicode white space only.
bool is_blank(std::string_view text);

// Component by component; empty and `.` components do not count, every
// other component compares byte for byte.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);
// `root` is a leading run of the components of `path` (the root itself
// lies inside).
bool path_inside(const std::filesystem::path& path, const std::filesystem::path& root);
// The number of components that count.
std::size_t path_depth(const std::filesystem::path& path);

// The nearest existing ancestor (links followed) in canonical form, with the
// missing names appended outermost first. Refused with kOutsideVault when a
// missing name is `..` or a dangling link, when no existing ancestor is
// left, or when the ancestor cannot be canonicalised.
Result<std::filesystem::path> canonicalize_allow_missing(const std::filesystem::path& path);

}  // namespace brelto::commands::vault
