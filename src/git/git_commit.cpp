#include "git/git_commit.hpp"

#include <array>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "git/git_author.hpp"
#include "git/git_history.hpp"
#include "git/git_status.hpp"
#include "git/git_vault_location.hpp"
#include "text/utf8.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;

// A git step of the commit, started directly (no prompt variables) and run
// once more when it failed on an `index.lock` that was stale and is gone.
GitStarted<GitRun> run_commit_step(const fs::path& root, const std::vector<std::string>& arguments) {
  auto run = run_git_query(root, arguments);
  if (!run || run->succeeded()) return run;
  if (!is_index_lock_error(git_stderr_text(*run))) return run;
  if (!clear_stale_index_lock(root)) return run;
  return run_git_query(root, arguments);
}

// One `git commit --only` of the pathspec; with `unsigned_commit` signing
// is switched off for this run. A start failure is a failed run whose
// standard error says so.
GitRun commit_attempt(const fs::path& root, const std::string& pathspec, const std::string& message,
                      bool unsigned_commit) {
  std::vector<std::string> arguments;
  if (unsigned_commit) arguments = {"-c", "commit.gpgsign=false"};
  for (const char* word : {"commit", "--only", "-m"}) arguments.emplace_back(word);
  arguments.push_back(message);
  arguments.emplace_back("--");
  arguments.push_back(pathspec);
  auto run = run_commit_step(root, arguments);
  if (run) return std::move(*run);
  GitRun failed;
  failed.exit_code = 1;
  failed.stderr_bytes = "Failed to run git commit: " + run.error().text;
  return failed;
}

}  // namespace

bool is_commit_signing_failure(std::string_view detail) {
  const std::string lowered = ascii_lowercase(detail);
  auto holds = [&](std::string_view marker) { return lowered.find(marker) != std::string::npos; };
  constexpr std::array<std::string_view, 4> kMarkers{"cannot run gpg", "gpg failed to sign", "failed to sign the data",
                                                     "gpg.ssh"};
  for (auto marker : kMarkers) {
    if (holds(marker)) return true;
  }
  return holds("failed to write commit object") && (holds("sign") || holds("gpg"));
}

std::string git_failure_detail(const GitRun& run) {
  std::string detail = git_stderr_text(run);
  if (detail.empty()) detail = git_stdout_text(run);
  return detail;
}

Result<std::string> git_commit_all(const std::filesystem::path& vault, const std::string& message) {
  auto located = resolve_git_vault_prefix(vault);
  if (!located) return fail(std::move(located.error()));
  if (!*located) return fail(std::string(kVaultNotInWorkTree));
  const fs::path root = (*located)->top;
  // Literal: a vault folder named "notes*" must not take in "notes-old".
  const std::string pathspec = vault_pathspec(**located);

  auto staged = run_commit_step(root, {"add", "-A", "--", pathspec});
  if (!staged) return fail("Failed to run git add: " + staged.error().text);
  if (!staged->succeeded()) return fail("git add failed: " + text::utf8_lossy(staged->stderr_bytes));

  if (auto identity = ensure_git_author_identity(root); !identity) return fail(std::move(identity.error()));

  GitRun first = commit_attempt(root, pathspec, message, false);
  if (first.succeeded()) return text::utf8_lossy(first.stdout_bytes);
  std::string detail = git_failure_detail(first);
  if (!is_commit_signing_failure(detail)) return fail("git commit failed: " + detail);

  GitRun second = commit_attempt(root, pathspec, message, true);
  if (second.succeeded()) return text::utf8_lossy(second.stdout_bytes);
  return fail("git commit signing failed; retried without signing but git commit still failed: " +
              git_failure_detail(second));
}

}  // namespace brelto::git
