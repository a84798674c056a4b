#pragma once
// The path rules of the active-vault checks: blank texts, component-wise
// equality and containment of canonical paths, and the canonical form of a
// path whose last components do not exist yet.

#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "paths/path_compare.hpp"

namespace brelto::commands::vault {

inline constexpr std::string_view kOutsideVault = "Path must stay inside the active vault";

// Empty, or Unicode white space only.
bool is_blank(std::string_view text);

// Component-wise equality and containment (see paths/path_compare.hpp).
using brelto::vault::path_depth;
using brelto::vault::path_inside;
using brelto::vault::same_path;

// The nearest existing ancestor (links followed) in canonical form, with the
// missing names appended outermost first. Refused with kOutsideVault when a
// missing name is `..` or a dangling link, when no existing ancestor is
// left, or when the ancestor cannot be canonicalised.
Result<std::filesystem::path> canonicalize_allow_missing(const std::filesystem::path& path);

}  // namespace brelto::commands::vault
