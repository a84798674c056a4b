/*
 * Connects the repository that holds a vault to a remote named origin and reports each outcome as
 * a kind name plus a sentence for the user. `connect_git_remote` checks the URL, finds the work
 * tree, refuses if any remote exists, ensures an author identity and reads the current branch. It
 * then writes the origin URL and fetch refspec and hands off to `fetch_and_connect`. That step
 * fetches, compares the remote branches and history with the local branch, and either pushes with
 * tracking or refuses. Failed fetches and pushes pass through `classify_remote_connect_error`, and
 * any result other than connected makes `connect_git_remote` remove the remotes again.
 */
#include "git/git_connect.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "git/git_author.hpp"
#include "git/git_commit.hpp"
#include "git/git_remote_lookup.hpp"
#include "git/git_remote_url.hpp"
#include "git/git_runner.hpp"
#include "git/git_vault_location.hpp"
#include "text/lines.hpp"
#include "text/unicode.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kEmptyConnectUrlMessage = "Enter a repository URL before connecting a remote.";
constexpr std::string_view kConnectAlreadyConfiguredMessage = "This vault already has a remote configured.";
constexpr std::string_view kConnectNoBranchMessage = "brelto could not determine the current branch for this vault.";
constexpr std::string_view kConnectUnrelatedHistoryMessage =
    "This repository has unrelated history. Use an empty repository or one created from this vault.";
constexpr std::string_view kConnectAuthErrorMessage =
    "Could not connect to that remote because git reported an authentication error. Check your credentials and try "
    "again.";
constexpr std::string_view kConnectNetworkErrorMessage =
    "Could not reach that remote. Check your connection and repository URL, then try again.";
constexpr std::string_view kConnectRemoteHeadEntry = "origin/HEAD";

// The markers are all lowercase because they are matched against lowercased error text. The
// authentication list is tried first, so an error holding markers from both lists, such as "unable
// to access" followed by "could not read username", is reported as an authentication error.
constexpr std::string_view kConnectAuthMarkers[] = {
    "authentication failed",  "could not read username", "permission denied", "the requested url returned error: 403",
    "invalid credentials",    "repository not found",
};
constexpr std::string_view kConnectNetworkMarkers[] = {
    "could not resolve host", "unable to access", "connection refused", "network is unreachable",
    "timed out",              "couldn't connect",
};

// A plain substring search that stops at the first marker found; case folding is left to the
// caller.
bool connect_text_holds_any(std::string_view text, const auto& markers) {
  for (const std::string_view marker : markers) {
    if (text.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

// "Could not connect that remote: " takes git's first line without its
// "fatal:" prefixes.
std::string connect_error_detail(std::string_view error) {
  // Used when the error text is empty or holds only blank lines.
  std::string_view detail = "git reported an unknown error";
  for (const std::string_view line : text::split_lines(error)) {
    const std::string_view trimmed = text::trim_white_space(line);
    if (!trimmed.empty()) {
      detail = trimmed;
      break;
    }
  }
  while (detail.starts_with("fatal:")) detail.remove_prefix(6);
  // The final trim drops the space after the prefix, so "fatal: repository 'x' not found" becomes
  // "repository 'x' not found". A "fatal:" that follows a space is not removed again.
  return std::string(text::trim_white_space(detail));
}

// A count of `rev-list --count`: an unsigned 32-bit decimal number, a
// leading "+" allowed; anything else counts as 0.
std::uint32_t connect_count_field(std::string_view field) {
  if (field.starts_with('+')) field.remove_prefix(1);
  // Ten digits is the width of UINT32_MAX, so the 64-bit accumulator cannot overflow. Ten-digit
  // values above UINT32_MAX are caught at the end and also give 0. For example, "+12" gives 12,
  // and "" or "1a" gives 0.
  if (field.empty() || field.size() > 10) return 0;
  std::uint64_t value = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value > UINT32_MAX ? 0 : static_cast<std::uint32_t>(value);
}

// Only the first "{}" is replaced; a template without one comes back unchanged.
std::string connect_fill(std::string_view template_text, std::string_view value) {
  std::string out(template_text);
  const auto at = out.find("{}");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// A fetch or push: prompts off, standard input the null device and a time
// limit, rerun once after a stale `index.lock`. Nothing on success, else
// git's trimmed error output, "Failed to run git {}: {}", or "git {} timed
// out after {} seconds" (which the classification reads as a network
// problem).
Status run_remote_transfer(const fs::path& repository, const std::vector<std::string>& arguments,
                           std::chrono::milliseconds time_limit) {
  const std::string label = git_subcommand_label(arguments);
  auto run = run_git_within(repository, arguments, time_limit);
  // Reruns at most once, and only when git ran, failed without timing out, reported a locked
  // index, and `clear_stale_index_lock` says it cleared the lock.
  if (run && !run->succeeded() && !run->timed_out && is_index_lock_error(git_stderr_text(*run)) &&
      clear_stale_index_lock(repository)) {
    run = run_git_within(repository, arguments, time_limit);
  }
  // This check follows the rerun, so a rerun that cannot start also reports "Failed to run git".
  if (!run) return fail("Failed to run git " + label + ": " + run.error().text);
  // A timeout is checked before success, so a timed-out run is never treated as a success.
  if (run->timed_out) return fail(git_timed_out_text(arguments, time_limit));
  if (run->succeeded()) return {};
  return fail(git_stderr_text(*run));
}

// `git <label> failed: <stderr>` for a git that ran and exited non-zero.
std::string connect_exit_failure(std::string_view command, const GitRun& run) {
  return std::string(command) + " failed: " + git_stderr_text(run);
}

// Steps from the fetch on, once `origin` is written: any result but
// `connected` makes the caller remove the remote again.
GitRemoteConnectResult fetch_and_connect(const fs::path& repository, const std::string& branch,
                                         std::chrono::milliseconds time_limit) {
  // For branch "main" this gives "origin/main", the short form that for-each-ref prints for the
  // remote branch.
  const std::string upstream = std::string(kConnectRemoteName) + "/" + branch;

  if (auto fetched = run_remote_transfer(repository, {"fetch", "origin", "--prune"}, time_limit); !fetched) {
    return classify_remote_connect_error(fetched.error());
  }

  // Lists the short names of the fetched remote-tracking refs, for example "origin/main" and
  // "origin/HEAD".
  auto refs = git_output(repository, {"for-each-ref", "--format=%(refname:short)", "refs/remotes/origin"});
  if (!refs) return new_remote_connect_result(RemoteConnectKind::Error, std::move(refs).error());
  if (!refs->succeeded()) {
    return new_remote_connect_result(RemoteConnectKind::Error, connect_exit_failure("git for-each-ref", *refs));
  }
  std::vector<std::string> remote_branches = git_stdout_lines(*refs);
  // With the symbolic HEAD entry removed, a remote that has only HEAD counts as empty.
  std::erase(remote_branches, kConnectRemoteHeadEntry);

  // An empty remote gets the local branch pushed, and the branch then tracks it.
  if (remote_branches.empty()) {
    return push_and_track_branch(
        repository, branch,
        connect_fill("Remote connected. brelto pushed your local commits and is now tracking {}.", upstream),
        time_limit);
  }
  // A remote that has branches but none named after the local branch is refused without a push.
  if (std::find(remote_branches.begin(), remote_branches.end(), upstream) == remote_branches.end()) {
    return new_remote_connect_result(
        RemoteConnectKind::IncompatibleHistory,
        connect_fill("This repository already has git branches, but not '{}'. Use an empty repository or one created "
                     "from this vault.",
                     branch));
  }

  auto base = run_git(repository, {"merge-base", "HEAD", upstream});
  // A merge-base that fails to start and one that finds no common ancestor are both answered as
  // unrelated history.
  if (!base || !base->succeeded()) {
    return new_remote_connect_result(RemoteConnectKind::IncompatibleHistory,
                                     std::string(kConnectUnrelatedHistoryMessage));
  }

  // With `--left-right`, "HEAD...origin/main" prints the commits only in HEAD, a tab, then the
  // commits only on the remote branch.
  auto counts = git_output(repository, {"rev-list", "--left-right", "--count", "HEAD..." + upstream});
  if (!counts) return new_remote_connect_result(RemoteConnectKind::Error, std::move(counts).error());
  if (!counts->succeeded()) {
    return new_remote_connect_result(RemoteConnectKind::Error, connect_exit_failure("git rev-list", *counts));
  }
  // "<only in the vault>\t<only on the remote branch>"
  const std::string printed = git_stdout_text(*counts);
  std::string_view remote_field;
  // Takes the text after the first tab, up to any later tab. If there is no tab the field stays
  // empty, which counts as 0.
  if (const auto tab = printed.find('\t'); tab != std::string::npos) {
    remote_field = std::string_view(printed).substr(tab + 1);
    remote_field = remote_field.substr(0, remote_field.find('\t'));
  }
  // For example, "2\t0" goes on to push the two vault commits, while "0\t3" is refused because the
  // remote has three commits the vault lacks.
  if (connect_count_field(remote_field) != 0) {
    return new_remote_connect_result(
        RemoteConnectKind::IncompatibleHistory,
        connect_fill("This repository already has commits on '{}' that are not in this vault. brelto will not "
                     "connect it automatically.",
                     branch));
  }
  // The remote branch is an ancestor of HEAD or equal to it, so a push is a fast-forward.
  return push_and_track_branch(repository, branch,
                               connect_fill("Remote connected. This vault now tracks {}.", upstream), time_limit);
}

}  // namespace

// `Error` falls out of the switch, as does any value outside the enum, and both give "error".
std::string_view remote_connect_kind_name(RemoteConnectKind kind) {
  switch (kind) {
    case RemoteConnectKind::Connected:
      return "connected";
    case RemoteConnectKind::AlreadyConfigured:
      return "already_configured";
    case RemoteConnectKind::IncompatibleHistory:
      return "incompatible_history";
    case RemoteConnectKind::AuthError:
      return "auth_error";
    case RemoteConnectKind::NetworkError:
      return "network_error";
    case RemoteConnectKind::Error:
      break;
  }
  return "error";
}

// The status holds the kind's name, which is how `connect_git_remote` later recognises success by
// string comparison.
GitRemoteConnectResult new_remote_connect_result(RemoteConnectKind kind, std::string message) {
  return GitRemoteConnectResult{std::string(remote_connect_kind_name(kind)), std::move(message)};
}

GitRemoteConnectResult classify_remote_connect_error(std::string_view error) {
  // Lowercasing lets the lowercase markers match git's messages in any letter case.
  const std::string lowered = text::unicode_lowercase(error);
  if (connect_text_holds_any(lowered, kConnectAuthMarkers)) {
    return new_remote_connect_result(RemoteConnectKind::AuthError, std::string(kConnectAuthErrorMessage));
  }
  if (connect_text_holds_any(lowered, kConnectNetworkMarkers)) {
    return new_remote_connect_result(RemoteConnectKind::NetworkError, std::string(kConnectNetworkErrorMessage));
  }
  return new_remote_connect_result(RemoteConnectKind::Error,
                                   "Could not connect that remote: " + connect_error_detail(error));
}

Status set_local_git_config(const fs::path& repository, std::string_view key, std::string_view value) {
  // `--replace-all` leaves the key with exactly this one value, even if it held several before.
  auto run = run_git(repository, {"config", "--local", "--replace-all", std::string(key), std::string(value)});
  if (!run) return fail("Failed to run git config: " + run.error().text);
  if (run->succeeded()) return {};
  std::string error = git_stderr_text(*run);
  // A failure with no error output still gets a non-empty message.
  if (error.empty()) return fail("git config failed");
  return fail(std::move(error));
}

GitRemoteConnectResult push_and_track_branch(const fs::path& repository, std::string_view branch,
                                             std::string success_message, std::chrono::milliseconds time_limit) {
  // `-u` records the remote branch as upstream once the push succeeds; a failure is classified the
  // same way as a fetch failure.
  auto pushed = run_remote_transfer(repository, {"push", "-u", "origin", std::string(branch)}, time_limit);
  if (!pushed) return classify_remote_connect_error(pushed.error());
  return new_remote_connect_result(RemoteConnectKind::Connected, std::move(success_message));
}

Status git_remove_remote(const fs::path& repository) {
  // Removes every listed remote, not only origin. The first failed removal returns before the
  // upstream is unset.
  auto remotes = list_git_remotes(repository);
  if (!remotes) return fail(std::move(remotes).error());
  for (const GitRemote& remote : *remotes) {
    auto removed = git_output(repository, {"remote", "remove", remote.name});
    if (!removed) return fail(std::move(removed).error());
    if (!removed->succeeded()) return fail(git_stderr_text(*removed));
  }
  (void)run_git(repository, {"branch", "--unset-upstream"});
  return {};
}

Result<GitRemoteConnectResult> connect_git_remote(const fs::path& vault, std::string_view url,
                                                  std::chrono::milliseconds time_limit) {
  const std::string trimmed(text::trim_white_space(url));
  // An empty or all-whitespace URL is a successful Result that carries an error kind, not a
  // failure.
  if (trimmed.empty()) return new_remote_connect_result(RemoteConnectKind::Error, std::string(kEmptyConnectUrlMessage));
  // Stored in `.git/config`, a password would sit there in plain text.
  if (repository_url_has_password(trimmed)) {
    return new_remote_connect_result(RemoteConnectKind::Error, std::string(kRepositoryUrlPasswordMessage));
  }

  // The repository that holds the vault is the one connected (and checked):
  // for a vault inside a larger repository, that repository's remotes,
  // branch and history decide.
  auto location = resolve_git_vault_prefix(vault);
  if (!location) return fail(std::move(location).error());
  // The lookup succeeded but placed the vault in no work tree.
  if (!*location) return fail(std::string(kVaultNotInWorkTree));
  const fs::path repository = (*location)->top;

  auto remotes = list_git_remotes(repository);
  if (!remotes) return fail(std::move(remotes).error());
  // Any existing remote, whatever its name, stops the connection before anything is written.
  if (!remotes->empty()) {
    return new_remote_connect_result(RemoteConnectKind::AlreadyConfigured,
                                     std::string(kConnectAlreadyConfiguredMessage));
  }

  if (auto identity = ensure_git_author_identity(repository); !identity) return fail(std::move(identity).error());

  auto current = git_output(repository, {"branch", "--show-current"});
  if (!current) return fail(std::move(current).error());
  if (!current->succeeded()) return fail(connect_exit_failure("git branch --show-current", *current));
  const std::string branch = git_stdout_text(*current);
  // When HEAD is detached, `git branch --show-current` prints nothing, which gives this error
  // result.
  if (branch.empty()) return new_remote_connect_result(RemoteConnectKind::Error, std::string(kConnectNoBranchMessage));

  if (auto set = set_local_git_config(repository, "remote.origin.url", trimmed); !set) return fail(set.error());
  if (auto set = set_local_git_config(repository, "remote.origin.fetch", kConnectFetchRefspec); !set) {
    return fail(set.error());
  }

  // From here on origin is configured, so every result passes through the cleanup check below.
  GitRemoteConnectResult result = fetch_and_connect(repository, branch, time_limit);
  if (result.status != remote_connect_kind_name(RemoteConnectKind::Connected)) {
    // Best effort: a refused connection leaves no remote behind.
    (void)git_remove_remote(repository);
  }
  return result;
}

}  // namespace brelto::git
