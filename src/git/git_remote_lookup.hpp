#pragma once
// What remote status, pull, push and the remote's web links need to know
// about the repository that holds a vault: its remotes, the checked-out
// branch and the remote branch that branch tracks. Every lookup runs git
// in the folder it is given (prompts off, through `run_git`) and only
// reads: nothing here changes the repository or its configuration.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "git/git_vault_location.hpp"

namespace brelto::git {

// One configured remote: the name between "remote." and ".url" of its
// configuration key, and its URL trimmed (never empty).
struct GitRemote {
  std::string name;
  std::string url;

  bool operator==(const GitRemote&) const = default;
};

// The upstream of the current branch: the values of "branch.<b>.remote"
// and "branch.<b>.merge" (without a leading "refs/heads/"), both non-empty,
// and the two joined by "/" ("origin/main").
struct BranchUpstream {
  std::string remote;
  std::string branch;
  std::string upstream;

  bool operator==(const BranchUpstream&) const = default;
};

// One line of `git config --get-regexp ^remote\..*\.url$`: the key, a
// space, the URL. Nothing for a line without a space, an empty URL, or a
// key that is not "remote.<non-empty name>.url".
std::optional<GitRemote> parse_remote_url_line(std::string_view line);

// The remotes in the order git prints them (an empty list when none is
// configured). Errors: "Failed to inspect git remotes: {}" when git cannot
// start; git's trimmed error output for an exit other than 0 and 1, or
// "git config --get-regexp failed" when it printed none.
Result<std::vector<GitRemote>> list_git_remotes(const std::filesystem::path& folder);
// True for at least one remote; the errors of list_git_remotes.
Result<bool> has_git_remote(const std::filesystem::path& folder);

// The checked-out branch (`branch --show-current`); nothing for a detached
// HEAD, or whenever git prints no name (its exit code is not looked at).
// Error: "Failed to get branch: {}" when git cannot start.
Result<std::optional<std::string>> current_git_branch(const std::filesystem::path& folder);

// The value of one configuration key; nothing when it is unset or empty.
// Error: "Failed to run git config: {}" when git cannot start.
Result<std::optional<std::string>> git_config_get(const std::filesystem::path& folder, std::string_view key);

// The upstream of the checked-out branch; nothing without a branch, a
// remote or a merge branch (or when one of them is empty). The errors of
// current_git_branch and git_config_get.
Result<std::optional<BranchUpstream>> current_branch_upstream(const std::filesystem::path& folder);

// What to tell the user when current_branch_upstream gave nothing: the
// detached-HEAD text, or the no-upstream text naming the current branch.
// The errors of current_git_branch.
Result<std::string> upstream_error_message(const std::filesystem::path& folder);

inline constexpr std::string_view kNoRemoteConfigured = "No remote configured";

// Where a pull or push of a vault goes: the repository holding it and the
// branch its checked-out branch tracks.
struct RemoteSyncTarget {
  GitVaultLocation location;
  BranchUpstream upstream;
};
// Why a pull or push cannot start, as the status and message to answer
// with: "no_remote" with kNoRemoteConfigured outside a work tree or without
// a remote, "error" with upstream_error_message without an upstream.
struct RemoteSyncRefusal {
  std::string status;
  std::string message;
};
// The checks a pull and a push share before running git. Errors: those of
// resolve_git_vault_prefix, has_git_remote and current_branch_upstream, and
// kVaultNotInWorkTree when the vault lies outside the work tree found.
Result<std::variant<RemoteSyncTarget, RemoteSyncRefusal>> resolve_remote_sync_target(
    const std::filesystem::path& vault);

// "Parent repository: " before the message when the vault is a folder
// below the top of its repository (a non-empty prefix); the message as it
// is otherwise.
std::string parent_repository_message(const GitVaultLocation& location, std::string_view message);

}  // namespace brelto::git
