/*
 * Computes where the vault's branch stands against its upstream. compute_remote_status fills a
 * GitRemoteStatus step by step and returns what it has so far when there is no remote or no
 * upstream. An optional fetch runs between the remote check and the upstream lookup. The counts
 * come from one rev-list run, parsed by parse_ahead_behind.
 */
#include "git/git_remote_status.hpp"

#include <limits>
#include <utility>

#include "git/git_commit.hpp"
#include "git/git_remote_lookup.hpp"
#include "git/git_runner.hpp"
#include "git/git_status.hpp"
#include "git/git_vault_location.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;

std::uint32_t remote_status_count(std::string_view piece) {
  const auto count = parse_line_count(piece);
  // An unparsable count, or one above the 32-bit maximum, becomes 0 instead of being cut down.
  if (!count || *count > std::numeric_limits<std::uint32_t>::max()) return 0;
  return static_cast<std::uint32_t>(*count);
}

}  // namespace

AheadBehind parse_ahead_behind(std::string_view output) {
  const auto tab = output.find('\t');
  // Without a tab, `substr(0, npos)` takes the whole output as the ahead count and behind stays 0.
  const std::string_view left = output.substr(0, tab);
  AheadBehind counts{remote_status_count(left), 0};
  if (tab != std::string_view::npos) {
    std::string_view rest = output.substr(tab + 1);
    // Only the text up to any further tab is read as the behind count.
    counts.behind = remote_status_count(rest.substr(0, rest.find('\t')));
  }
  return counts;
}

Result<AheadBehind> ahead_behind_counts(const fs::path& repository_root, std::string_view upstream) {
  // With `--left-right` over `HEAD...upstream`, the left count is commits only in HEAD (ahead) and
  // the right is commits only in the upstream (behind). For example, "3\t1" gives ahead 3, behind
  // 1.
  auto run = git_output(repository_root, {"rev-list", "--left-right", "--count", "HEAD..." + std::string(upstream)});
  if (!run) return fail(std::move(run).error());
  // A failing run gives zero counts, not an error.
  if (!run->succeeded()) return AheadBehind{};
  return parse_ahead_behind(git_stdout_text(*run));
}

Result<GitRemoteStatus> compute_remote_status(const fs::path& vault, bool fetch,
                                              std::chrono::milliseconds time_limit) {
  // Outside any work tree the status is all defaults: empty branch and no remote.
  if (!is_inside_git_work_tree(vault)) return GitRemoteStatus{};

  auto resolved = resolve_git_vault_prefix(vault);
  if (!resolved) return fail(std::move(resolved).error());
  if (!*resolved) return fail(std::string(kVaultNotInWorkTree));
  const fs::path& root = (*resolved)->top;

  auto branch = current_git_branch(root);
  if (!branch) return fail(std::move(branch).error());
  GitRemoteStatus status;
  status.branch = *branch ? std::move(**branch) : std::string(kDetachedHeadBranch);

  auto has_remote = has_git_remote(root);
  if (!has_remote) return fail(std::move(has_remote).error());
  // Without a remote, the status returns with only the branch filled in.
  if (!*has_remote) return status;
  status.has_remote = true;

  // Only to bring the remote-tracking references up to date: without a
  // network the counts are those of the references as they stand.
  if (fetch) (void)run_git_within(root, {"fetch", "--quiet"}, time_limit);

  auto upstream = current_branch_upstream(root);
  if (!upstream) return fail(std::move(upstream).error());
  // A remote without an upstream returns has_remote true, has_upstream false and zero counts.
  if (!*upstream) return status;

  auto counts = ahead_behind_counts(root, (*upstream)->upstream);
  if (!counts) return fail(std::move(counts).error());
  status.ahead = counts->ahead;
  status.behind = counts->behind;
  status.has_upstream = true;
  status.upstream = std::move((*upstream)->upstream);
  return status;
}

}  // namespace brelto::git
