#pragma once
// Git paths: the one text form in which vault paths are sent to
// `git check-ignore` and compared with its answer: `/` separators, no
// leading "./", no `/` at either end.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brelto::vault {

// `\` turned into `/`, every leading "./" removed (so "././a" gives "a"),
// then every `/` at either end. May give the empty text.
std::string normalize_git_path(std::string_view path);

// `path` without its leading `base`, compared part by part (repeated and
// trailing separators and inner "." parts do not count); nothing when
// `base` is not a leading part of it. Text alone, no file-system access.
std::optional<std::filesystem::path> path_below(const std::filesystem::path& base, const std::filesystem::path& path);

// The Git path of `file` relative to `vault`: first by the paths as given,
// then, when that fails or leaves nothing, by their canonical forms (links
// resolved). Nothing for the vault folder itself, a file outside it, or a
// path that cannot be resolved.
std::optional<std::string> git_relative_path(const std::filesystem::path& vault, const std::filesystem::path& file);

}  // namespace brelto::vault
