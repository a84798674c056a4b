/*
 * Pushes the vault's checked-out commit to its upstream and turns git's failure output into a
 * fixed status and message. run_vault_push asks resolve_remote_sync_target for the repository and
 * upstream, and answers a refusal as an ordinary result. It then runs one timed push. A failed or
 * timed-out run goes through classify_push_error, which tests lower-cased markers in a fixed order
 * and falls back to push_failure_detail.
 */
#include "git/git_push.hpp"

#include <array>
#include <initializer_list>
#include <utility>
#include <variant>
#include <vector>

#include "git/git_commit.hpp"
#include "git/git_remote_lookup.hpp"
#include "git/git_runner.hpp"
#include "git/git_vault_location.hpp"
#include "text/lines.hpp"
#include "text/unicode.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRejectedMessage = "Push rejected: remote has new commits. Pull first, then push.";
constexpr std::string_view kAuthErrorMessage = "Push failed: authentication error. Check your credentials.";
constexpr std::string_view kNetworkErrorMessage = "Push failed: network error. Check your connection and try again.";

// True as soon as any marker occurs as a substring of the text.
bool push_text_holds_any(std::string_view text, std::initializer_list<std::string_view> markers) {
  for (const auto marker : markers) {
    if (text.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

GitPushResult new_push_result(PushFailureKind kind, std::string_view message) {
  // Indexed by the enum's value (Rejected 0, AuthError 1, NetworkError 2, NoRemote 3). The array
  // must keep the enum's declaration order.
  constexpr std::array<std::string_view, 4> kStatuses{"rejected", "auth_error", "network_error", "no_remote"};
  return GitPushResult{std::string(kStatuses[static_cast<std::size_t>(kind)]), std::string(message)};
}

// Example: "error: failed to push\nhint: Updates were rejected\n" gives "Updates were rejected".
std::string push_failure_detail(std::string_view error_text) {
  for (const std::string_view line : text::split_lines(error_text)) {
    const std::string_view rest = text::trim_white_space_start(line);
    if (!rest.starts_with("hint:")) continue;
    const std::string_view hint = text::trim_white_space(rest.substr(5));
    if (!hint.empty()) return std::string(hint);
    // Only the first "hint:" line counts. An empty hint falls back to the whole text instead of
    // looking at later hints.
    break;
  }
  return std::string(text::trim_white_space(error_text));
}

GitPushResult classify_push_error(std::string_view error_text) {
  // All markers are written in lower case, so matching ignores the letter case of git's text.
  const std::string lower = text::unicode_lowercase(error_text);
  // Rejection is tested first. A text that also contains "permission denied" or "timed out" is
  // still reported as rejected, so reordering these tests changes the answers.
  if (push_text_holds_any(lower, {"non-fast-forward", "[rejected]", "fetch first"}) ||
      (push_text_holds_any(lower, {"failed to push some refs"}) &&
       push_text_holds_any(lower, {"updates were rejected"}))) {
    return new_push_result(PushFailureKind::Rejected, kRejectedMessage);
  }
  // "403" is matched anywhere in the text, as a bare substring.
  if (push_text_holds_any(lower, {"authentication failed", "could not read username", "permission denied", "403",
                                  "invalid credentials"})) {
    return new_push_result(PushFailureKind::AuthError, kAuthErrorMessage);
  }
  if (push_text_holds_any(lower, {"could not resolve host", "unable to access", "connection refused",
                                  "network is unreachable", "timed out"})) {
    return new_push_result(PushFailureKind::NetworkError, kNetworkErrorMessage);
  }
  if (push_text_holds_any(lower, {"no configured push destination", "does not appear to be a git repository",
                                  "no such remote", "no upstream branch"})) {
    return new_push_result(PushFailureKind::NoRemote, kNoRemoteConfigured);
  }
  // "error" is the catch-all status and has no PushFailureKind. Only here does git's own text
  // reach the message.
  return GitPushResult{"error", "Push failed: " + push_failure_detail(error_text)};
}

Result<GitPushResult> run_vault_push(const fs::path& vault, std::chrono::milliseconds time_limit) {
  auto target = resolve_remote_sync_target(vault);
  if (!target) return fail(std::move(target).error());
  // No remote or no upstream is answered as a push result, not as a failure of the call.
  if (auto* refusal = std::get_if<RemoteSyncRefusal>(&*target)) {
    return GitPushResult{std::move(refusal->status), std::move(refusal->message)};
  }
  const auto& [location, upstream] = std::get<RemoteSyncTarget>(*target);

  // The commit at HEAD goes to the tracked branch, whatever the local one
  // is called; nothing else is pushed.
  // Timed: a stalled server or an unanswered credential program must not
  // hold the worker. A push touches no index, so no lock rerun.
  const std::vector<std::string> arguments{"push", upstream.remote, "HEAD:refs/heads/" + upstream.branch};
  auto run = run_git_within(location.top, arguments, time_limit);
  if (!run) return fail("Failed to run git push: " + run.error().text);
  // The message gets the "Parent repository: " prefix when the vault sits below the repository
  // top.
  if (run->succeeded()) return GitPushResult{"ok", parent_repository_message(location, "Pushed to remote")};
  // The timeout text goes through the same classification as git's standard error.
  if (run->timed_out) return classify_push_error(git_timed_out_text(arguments, time_limit));
  return classify_push_error(git_stderr_text(*run));
}

}  // namespace brelto::git
