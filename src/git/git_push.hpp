#pragma once
// Pushing the vault's branch to the branch it tracks, and nowhere else:
// `push <remote> HEAD:refs/heads/<branch>` with the configured upstream, no
// force, no new tracking. Git's output is never shown raw: a failure is
// told as one of a few fixed sentences, and only one that matches none of
// them carries a detail of git's text.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "git/git_runner.hpp"
#include "json/record_fields.hpp"

namespace brelto::git {

struct GitPushResult {
  std::string status;  // ok, no_remote, error, rejected, auth_error, network_error
  std::string message;

  bool operator==(const GitPushResult&) const = default;
};

enum class PushFailureKind { Rejected, AuthError, NetworkError, NoRemote };

// The kind's status ("rejected", "auth_error", "network_error",
// "no_remote") with the message.
GitPushResult new_push_result(PushFailureKind kind, std::string_view message);

// The first line that begins (after leading white space) with "hint:",
// without it and trimmed; the whole text trimmed when there is none or
// nothing follows the "hint:".
std::string push_failure_detail(std::string_view error_text);

// The result of a push that exited non-zero, from its standard error:
// markers tested on the lower-cased text in a fixed order (rejected,
// authentication, network, missing destination); "Push failed: " and the
// detail when none matches.
GitPushResult classify_push_error(std::string_view error_text);

// Pushes the vault's branch. A folder outside any work tree, or a
// repository without a remote, gives no_remote; a branch without upstream
// gives error with upstream_error_message, and nothing is pushed. Errors:
// the workspace's failure code, "Vault is not inside a Git work tree",
// those of the remote and upstream lookups, "Failed to run git push: {}".
// A push still running at `time_limit` is killed: a network_error.
Result<GitPushResult> run_vault_push(const std::filesystem::path& vault,
                                     std::chrono::milliseconds time_limit = kRemoteTransferTimeLimit);

}  // namespace brelto::git

template <>
struct brelto::json::Record<brelto::git::GitPushResult> {
  using R = brelto::git::GitPushResult;
  static constexpr std::string_view name = "GitPushResult";
  static constexpr auto fields = std::tuple{
      field("status", &R::status),
      field("message", &R::message),
  };
};
