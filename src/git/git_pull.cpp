/*
 * Pulls the current branch's upstream into the vault. run_vault_pull resolves the sync target,
 * turning refusals into replies. It notes HEAD, runs a timed `pull --no-rebase` and retries once
 * after a stale index lock. It then marks the vault files the pull wrote and hands the decoded
 * output to classify_pull_result, which picks the status.
 */
#include "git/git_pull.hpp"

#include <utility>
#include <variant>
#include <vector>

#include "git/git_changed_files.hpp"
#include "git/git_commit.hpp"
#include "git/git_conflicts.hpp"
#include "git/git_remote_lookup.hpp"
#include "git/git_runner.hpp"
#include "git/git_status.hpp"
#include "text/lines.hpp"
#include "text/unicode.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;

bool pull_text_holds(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

GitPullResult new_pull_result(std::string_view status, std::string_view message) {
  return GitPullResult{std::string(status), std::string(message), {}, {}};
}

std::vector<std::string> diffstat_paths(std::string_view text) {
  std::vector<std::string> paths;
  // Starting at npos skips the loop, so empty text gives no paths.
  std::size_t at = text.empty() ? std::string_view::npos : 0;
  while (at != std::string_view::npos) {
    // Cut at line feeds only: a carriage return is trimmed as white space.
    const std::size_t lf = text.find('\n', at);
    const std::string_view raw = text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
    // A last line with no line feed after it is still read.
    at = lf == std::string_view::npos ? std::string_view::npos : lf + 1;
    const std::string_view line = text::trim_white_space(raw);
    const auto bar = line.find('|');
    // Summary lines such as "2 files changed" have no bar and are skipped; " notes/a.md | 3 ++-"
    // gives "notes/a.md".
    if (bar == std::string_view::npos) continue;
    const std::string_view path = text::trim_white_space(line.substr(0, bar));
    if (!path.empty()) paths.emplace_back(path);
  }
  return paths;
}

GitPullResult classify_pull_result(const fs::path& vault, const GitVaultLocation& location,
                                   const PullOutcome& outcome) {
  if (outcome.succeeded) {
    // Both spellings git has printed for this case are matched.
    if (pull_text_holds(outcome.stdout_text, "Already up to date") ||
        pull_text_holds(outcome.stdout_text, "Already up-to-date")) {
      return new_pull_result("up_to_date", parent_repository_message(location, "Already up to date"));
    }
    GitPullResult result = new_pull_result("updated", "");
    for (const auto& path : diffstat_paths(outcome.stdout_text)) {
      // A path for which backslashes_to_slashes gives nothing is dropped, so the count in the
      // message covers only the kept files.
      if (auto relative = backslashes_to_slashes(location, path)) result.updated_files.push_back(std::move(*relative));
    }
    result.message = parent_repository_message(
        location, std::to_string(result.updated_files.size()) + " vault file(s) updated");
    return result;
  }

  // A failing conflict lookup is not reported: the pull is then an error.
  if (auto unmerged = list_unmerged_files(vault); unmerged && !unmerged->empty()) {
    GitPullResult result = new_pull_result("conflict", "Merge conflict in " + std::to_string(unmerged->size()) +
                                                           " file(s)");
    result.conflict_files = std::move(*unmerged);
    return result;
  }
  // Standard error is preferred; standard output stands in when it is empty.
  return new_pull_result("error", outcome.stderr_text.empty() ? outcome.stdout_text : outcome.stderr_text);
}

Result<GitPullResult> run_vault_pull(const fs::path& vault, std::chrono::milliseconds time_limit) {
  auto target = resolve_remote_sync_target(vault);
  if (!target) return fail(std::move(target).error());
  // A refusal, such as no remote or no upstream, is a reply with its own status, not an error.
  if (const auto* refusal = std::get_if<RemoteSyncRefusal>(&*target)) {
    return new_pull_result(refusal->status, refusal->message);
  }
  const auto& [location, upstream] = std::get<RemoteSyncTarget>(*target);

  // HEAD before the pull, compared afterwards to decide whether files must be marked.
  const std::optional<std::string> before = head_commit_id(location.top);
  // Timed, so a stalled server or an unanswered credential program cannot
  // hold the worker; rerun once after a stale `index.lock`, as run_git does.
  const std::vector<std::string> arguments{"pull", "--no-rebase", upstream.remote, upstream.branch};
  auto run = run_git_within(location.top, arguments, time_limit);
  // At most one retry: only when git ran, failed without timing out, complained of the index lock,
  // and the stale lock was actually cleared.
  if (run && !run->succeeded() && !run->timed_out && is_index_lock_error(git_stderr_text(*run)) &&
      clear_stale_index_lock(location.top)) {
    run = run_git_within(location.top, arguments, time_limit);
  }
  if (!run) return fail("Failed to run git pull: " + run.error().text);
  // A merge writes files even when it stops on conflicts (the markers), so
  // only a pull that succeeded without moving HEAD surely wrote nothing.
  if (!run->succeeded() || head_commit_id(location.top) != before) mark_vault_files_changed_since(location, before);

  // On a timeout the timeout text replaces standard error, so the error reply names the time
  // limit.
  const PullOutcome outcome{git_stdout_text(*run),
                            run->timed_out ? git_timed_out_text(arguments, time_limit) : git_stderr_text(*run),
                            run->succeeded()};
  return classify_pull_result(vault, location, outcome);
}

}  // namespace brelto::git
