#pragma once
// Pulling the upstream of the vault's branch into it: `pull --no-rebase`
// from the remote and branch the current branch tracks, told to the page
// as a status with a message, the vault files the pull changed and, when
// the merge stopped, the conflicted ones. A pull that ran and failed is a
// reply too; only failures before it can run are errors.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "git/git_runner.hpp"
#include "git/git_vault_location.hpp"
#include "json/record_fields.hpp"

namespace brelto::git {

struct GitPullResult {
  std::string status;  // no_remote, error, up_to_date, updated, conflict
  std::string message;
  std::vector<std::string> updated_files;   // vault-relative, with updated only
  std::vector<std::string> conflict_files;  // as list_unmerged_files gives them, with conflict only

  bool operator==(const GitPullResult&) const = default;
};

// A result with both lists empty.
GitPullResult new_pull_result(std::string_view status, std::string_view message);

// What the pull printed (decoded and trimmed) and whether it exited 0.
struct PullOutcome {
  std::string stdout_text;
  std::string stderr_text;
  bool succeeded = false;
};

// The paths of the change-summary lines ("path | counts") of git's
// output, as printed, in order: each line trimmed, cut before its first
// "|" and trimmed again; lines without "|" or with nothing before it are
// passed over.
std::vector<std::string> diffstat_paths(std::string_view text);

// The result of a pull that ran: up_to_date or updated after exit 0 (with
// "Parent repository: " before the message for a vault below the top of
// its repository); after another exit, conflict when the vault has
// unmerged files, error with git's trimmed standard error (or standard
// output) otherwise.
GitPullResult classify_pull_result(const std::filesystem::path& vault, const GitVaultLocation& location,
                                   const PullOutcome& outcome);

// Runs the pull for the vault. A folder outside any work tree, or a
// repository without a remote, gives no_remote; a branch without upstream
// gives error with upstream_error_message. The vault files the pull wrote
// (merged, fast-forwarded or left with conflict markers) are marked for
// the vault's caches. Errors: the workspace's failure code, "Vault is not
// inside a Git work tree", those of the remote and upstream lookups, and
// "Failed to run git pull: {}" when git cannot start. A pull still running
// at `time_limit` is killed: error "git pull timed out after {} seconds".
Result<GitPullResult> run_vault_pull(const std::filesystem::path& vault,
                                     std::chrono::milliseconds time_limit = kRemoteTransferTimeLimit);

}  // namespace brelto::git

template <>
struct brelto::json::Record<brelto::git::GitPullResult> {
  using R = brelto::git::GitPullResult;
  static constexpr std::string_view name = "GitPullResult";
  static constexpr auto fields = std::tuple{
      field("status", &R::status),
      field("message", &R::message),
      field("updatedFiles", &R::updated_files),
      field("conflictFiles", &R::conflict_files),
  };
};
