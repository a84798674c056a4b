#pragma once
// The path rules of the active-vault checks: path texts that hold a NUL,
// blank texts, component-wise equality and containment of canonical paths,
// and the canonical form of a path whose last components do not exist yet.

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/path_compare.hpp"
#include "base/result.hpp"

namespace brelto::vault_boundary {

inline constexpr std::string_view kOutsideVault = "Path must stay inside the active vault";
inline constexpr std::string_view kPathHasNul = "Path must not contain a NUL character";

// Refused with kPathHasNul when a path text from the page holds a NUL byte:
// every system call would act on the path cut short there, another file or
// folder than the one named. Every path-taking check runs this first.
Status refuse_nul_path(std::string_view path);
// Every text in turn; an absent one passes.
Status refuse_nul_paths(std::initializer_list<std::optional<std::string_view>> paths);
Status refuse_nul_paths(const std::vector<std::string>& paths);

// Empty, or Unicode white space only.
bool is_blank(std::string_view text);

// Component-wise equality and containment (see paths/path_compare.hpp).
using brelto::path_depth;
using brelto::path_inside;
using brelto::same_path;

// The nearest existing ancestor (links followed) in canonical form, with the
// missing names appended outermost first. Refused with kOutsideVault when a
// missing name is `..` or a dangling link, when no existing ancestor is
// left, or when the ancestor cannot be canonicalised; kPathHasNul first.
Result<std::filesystem::path> canonicalize_allow_missing(const std::filesystem::path& path);

}  // namespace brelto::vault_boundary
