/*
 * Finds the newest commit touching the vault folder with `log -1` limited to the vault's pathspec,
 * printing "%H|%h". The full hash builds the GitHub commit address; the short hash is what is
 * shown.
 */
#include "git/git_last_commit.hpp"

#include <utility>

#include "git/git_pulse.hpp"
#include "git/git_status.hpp"
#include "git/git_vault_location.hpp"
#include "git/git_web_url.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace brelto::git {

std::optional<std::string> github_commit_url(const std::filesystem::path& repository_root, std::string_view hash) {
  auto web_url = github_web_url(repository_root);
  if (!web_url) return std::nullopt;
  // The address is the repository's web address with "/commit/" and the full hash appended.
  return *web_url + "/commit/" + std::string(hash);
}

Result<std::optional<LastCommitInfo>> read_last_commit_info(const std::filesystem::path& vault) {
  auto located = resolve_git_vault_prefix(vault);
  if (!located) return fail(std::move(located.error()));
  if (!*located) return fail(std::string(kNotAGitRepository));
  const GitVaultLocation& location = **located;

  auto run = run_git_captured_once(location.top, {"log", "-1", "--format=%H|%h", "--", vault_pathspec(location)});
  if (!run) return fail("Failed to run git log: " + run.error().text);
  if (!run->succeeded()) {
    std::string error = text::utf8_lossy(run->stderr_bytes);
    // A repository without commits gives nothing rather than an error.
    if (error.find("does not have any commits yet") != std::string::npos) return std::optional<LastCommitInfo>{};
    return fail("git log failed: " + error);
  }
  const std::string output = text::utf8_lossy(run->stdout_bytes);
  const std::string_view line = text::trim_white_space(output);
  const auto bar = line.find('|');
  // Empty output means no commit touched the folder.
  if (line.empty() || bar == std::string_view::npos) return std::optional<LastCommitInfo>{};
  const std::string_view hash = line.substr(0, bar);
  // The part after the bar is the short hash; the full hash before it goes only into the address.
  LastCommitInfo info{std::string(line.substr(bar + 1)), github_commit_url(location.top, hash)};
  return std::optional<LastCommitInfo>(std::move(info));
}

}  // namespace brelto::git
