#pragma once
// Where a vault sits inside its git work tree, and the turn of paths that
// git prints (relative to the work-tree root) into vault-relative ones.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::git {

struct GitVaultLocation {
  std::filesystem::path vault;  // the vault folder exactly as the caller gave it
  std::filesystem::path top;    // canonical work-tree root
  std::string prefix;           // the vault's folder inside it, `/`-separated, no `/` at either end; empty at the top
};
using GitVaultWorkspace = GitVaultLocation;

// Failure codes of resolve_git_vault_prefix; the code is the whole error
// text, so callers can pass it on as it is.
inline constexpr std::string_view kInvalidVault = "invalid_vault";
inline constexpr std::string_view kProviderUnavailable = "provider_unavailable";
inline constexpr std::string_view kVaultResolutionFailed = "vault_resolution_failed";
inline constexpr std::string_view kInvalidGitPrefix = "invalid_git_prefix";

// Runs `git -C <vault> rev-parse --show-prefix` once (no prompts, no
// retry). Nothing when git places the folder in no work tree (any non-zero
// exit); kInvalidVault when the path is not an existing folder,
// kProviderUnavailable when git cannot be built or started,
// kVaultResolutionFailed when the folder has no canonical form,
// kInvalidGitPrefix for a prefix that starts with `/`, has an empty, "." or
// ".." part, or is deeper than the canonical path.
Result<std::optional<GitVaultLocation>> resolve_git_vault_prefix(const std::filesystem::path& vault);

// False only when git surely places the folder in no work tree: none of
// GIT_DIR, GIT_WORK_TREE and GIT_CEILING_DIRECTORIES is set in our
// environment (the child inherits them, and they change where git looks)
// and neither the folder (links resolved) nor any folder above it holds an
// entry `.git` of any kind (a folder, a file naming the real one, a link).
// Costs one lstat per level, no process.
bool may_lie_in_work_tree(const std::filesystem::path& vault);

// resolve_git_vault_prefix, but no work tree at once, without running git,
// when may_lie_in_work_tree says so (an existing folder is still required).
Result<std::optional<GitVaultLocation>> find_git_vault_location(const std::filesystem::path& vault);

// A path as git prints it, relative to the work-tree root, made relative to
// the vault: `\` becomes `/`; with a prefix the path must begin with the
// prefix and a `/` (byte for byte, letter case counts) and the rest is
// returned ("notes/" gives the empty text); nothing for "notes" itself or a
// path outside it. With an empty prefix the whole converted path.
std::optional<std::string> backslashes_to_slashes(const GitVaultLocation& location, std::string_view path);

// The repository-relative path of a vault file or folder, for git's
// pathspec: the plain names of `vault_relative` (a root, "." and ".." parts
// are dropped, not resolved, so a/../b gives a/b), invalid UTF-8 replaced,
// joined with "/" and put after the prefix ("notes/a.md"; the prefix alone
// for an empty path). A backslash is a name character here, as it is in a
// file name on this system.
std::string to_git_pathspec(const GitVaultLocation& location, const std::filesystem::path& vault_relative);

// True when git places the folder (an existing one, links followed) in a
// work tree: `git -C <folder> rev-parse --is-inside-work-tree` run once
// (no prompts, no retry) exits 0 and prints "true". Never fails: a missing
// folder, a name git cannot be given and a git that cannot start all give
// false.
bool is_inside_git_work_tree(const std::filesystem::path& folder);

inline std::optional<std::string> git_path_to_vault_relative(const GitVaultLocation& location,
                                                             std::string_view path) {
  return backslashes_to_slashes(location, path);
}

}  // namespace brelto::git
