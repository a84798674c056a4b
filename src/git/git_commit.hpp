#pragma once
// Committing every change of a vault: stage below the vault's folder, make
// sure of an author, commit exactly those paths, and commit once more
// unsigned when the configured signing fails.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "git/git_runner.hpp"

namespace brelto::git {

inline constexpr std::string_view kVaultNotInWorkTree = "Vault is not inside a Git work tree";

// True when the failure detail of a `git commit` says that signing failed
// ("cannot run gpg", "gpg failed to sign", "failed to sign the data",
// "gpg.ssh", or "failed to write commit object" together with "sign" or
// "gpg"); ASCII letters compared without case.
bool is_commit_signing_failure(std::string_view detail);

// The standard error of a run, decoded and trimmed; its standard output the
// same way when that is empty.
std::string git_failure_detail(const GitRun& run);

// Stages every change below the vault (`add -A` on its pathspec, "." at the
// work-tree root), ensures the author identity in the work-tree root and
// runs `commit --only` on the same pathspec, so nothing staged outside the
// vault is committed. After a signing failure it commits once more with
// `-c commit.gpgsign=false`. A stale `index.lock` is cleared and the step
// rerun once. Returns git's standard output (decoded, not trimmed).
// Errors: the workspace's failure code, "Vault is not inside a Git work
// tree", "Failed to run git add: {}", "git add failed: {}", the identity's
// errors, "git commit failed: {}" and "git commit signing failed; retried
// without signing but git commit still failed: {}".
Result<std::string> git_commit_all(const std::filesystem::path& vault, const std::string& message);

}  // namespace brelto::git
