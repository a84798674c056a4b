/*
 * Read-only lookups of a repository's remotes, checked-out branch and upstream, plus
 * resolve_remote_sync_target, which chains them into the checks that pull and push share. Each
 * lookup wraps one git run. A git run that cannot start becomes an error, while answers meaning
 * "not configured" become an empty optional or list. resolve_remote_sync_target runs its steps in
 * a fixed order: work-tree check, location, remote, upstream. It stops at the first refusal or
 * error.
 */
#include "git/git_remote_lookup.hpp"

#include <utility>

#include "git/git_commit.hpp"
#include "git/git_runner.hpp"
#include "text/unicode.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRemoteKeyStart = "remote.";
constexpr std::string_view kRemoteKeyEnd = ".url";
constexpr std::string_view kLocalBranchRefs = "refs/heads/";

}  // namespace

// Example: "remote.origin.url /srv/repo.git" gives name "origin" and URL "/srv/repo.git".
std::optional<GitRemote> parse_remote_url_line(std::string_view line) {
  const auto space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view key = line.substr(0, space);
  const std::string_view url = text::trim_white_space(line.substr(space + 1));
  if (url.empty()) return std::nullopt;
  // The shortest acceptable key is "remote.x.url". A dotted name such as "remote.a.b.url" keeps
  // "a.b" as its name.
  if (key.size() < kRemoteKeyStart.size() + kRemoteKeyEnd.size() || !key.starts_with(kRemoteKeyStart) ||
      !key.ends_with(kRemoteKeyEnd)) {
    return std::nullopt;
  }
  const std::string_view name =
      key.substr(kRemoteKeyStart.size(), key.size() - kRemoteKeyStart.size() - kRemoteKeyEnd.size());
  if (name.empty()) return std::nullopt;
  return GitRemote{std::string(name), std::string(url)};
}

Result<std::vector<GitRemote>> list_git_remotes(const fs::path& folder) {
  // The regular expression is anchored at both ends, so only keys that begin with "remote." and
  // end with ".url" are printed.
  auto run = run_git(folder, {"config", "--get-regexp", "^remote\\..*\\.url$"});
  if (!run) return fail("Failed to inspect git remotes: " + run.error().text);
  std::vector<GitRemote> remotes;
  // Exit code 1: no key matched, which is no error.
  if (run->exit_code == 1) return remotes;
  if (!run->succeeded()) {
    std::string error = git_stderr_text(*run);
    if (error.empty()) error = "git config --get-regexp failed";
    return fail(std::move(error));
  }
  // Lines that do not parse are skipped silently instead of failing the whole list.
  for (const auto& line : git_stdout_lines(*run)) {
    if (auto remote = parse_remote_url_line(line)) remotes.push_back(std::move(*remote));
  }
  return remotes;
}

Result<bool> has_git_remote(const fs::path& folder) {
  auto remotes = list_git_remotes(folder);
  if (!remotes) return fail(std::move(remotes).error());
  return !remotes->empty();
}

Result<std::optional<std::string>> current_git_branch(const fs::path& folder) {
  auto run = run_git(folder, {"branch", "--show-current"});
  if (!run) return fail("Failed to get branch: " + run.error().text);
  std::string branch = git_stdout_text(*run);
  // The exit code is ignored, so a failing run that prints nothing reads the same as a detached
  // HEAD.
  if (branch.empty()) return std::optional<std::string>{};
  return std::optional<std::string>{std::move(branch)};
}

Result<std::optional<std::string>> git_config_get(const fs::path& folder, std::string_view key) {
  auto run = git_output(folder, {"config", "--get", std::string(key)});
  if (!run) return fail(std::move(run).error());
  // A non-zero exit, which includes an unset key, answers nothing instead of an error.
  if (!run->succeeded()) return std::optional<std::string>{};
  std::string value = git_stdout_text(*run);
  if (value.empty()) return std::optional<std::string>{};
  return std::optional<std::string>{std::move(value)};
}

Result<std::optional<BranchUpstream>> current_branch_upstream(const fs::path& folder) {
  auto branch = current_git_branch(folder);
  if (!branch) return fail(std::move(branch).error());
  if (!*branch) return std::optional<BranchUpstream>{};
  // Both keys are built from the branch name, for example "branch.main.remote" and
  // "branch.main.merge".
  auto remote = git_config_get(folder, "branch." + **branch + ".remote");
  if (!remote) return fail(std::move(remote).error());
  if (!*remote) return std::optional<BranchUpstream>{};
  auto merge = git_config_get(folder, "branch." + **branch + ".merge");
  if (!merge) return fail(std::move(merge).error());
  if (!*merge) return std::optional<BranchUpstream>{};

  std::string merged = std::move(**merge);
  // Example: "refs/heads/main" becomes "main"; a value without that prefix is kept as it is.
  if (merged.starts_with(kLocalBranchRefs)) merged.erase(0, kLocalBranchRefs.size());
  // A merge value of exactly "refs/heads/" is empty after the cut and counts as no upstream.
  if (remote->value().empty() || merged.empty()) return std::optional<BranchUpstream>{};
  BranchUpstream upstream{std::move(**remote), std::move(merged), {}};
  // The joined form, for example "origin/main", is what rev-list and the status report use.
  upstream.upstream = upstream.remote + "/" + upstream.branch;
  return std::optional<BranchUpstream>{std::move(upstream)};
}

Result<std::string> upstream_error_message(const fs::path& folder) {
  auto branch = current_git_branch(folder);
  if (!branch) return fail(std::move(branch).error());
  // No branch name means a detached HEAD, which gets its own message.
  if (!*branch) {
    return std::string(
        "This vault is in detached HEAD. Check out a branch and configure its upstream before syncing in brelto.");
  }
  return "No upstream branch configured for '" + **branch +
         "'. Set a tracking branch with external Git tooling, then sync again in brelto.";
}

std::string parent_repository_message(const GitVaultLocation& location, std::string_view message) {
  // An empty prefix means the vault is the repository top itself.
  if (location.prefix.empty()) return std::string(message);
  return "Parent repository: " + std::string(message);
}

Result<std::variant<RemoteSyncTarget, RemoteSyncRefusal>> resolve_remote_sync_target(const fs::path& vault) {
  const auto no_remote = [] { return RemoteSyncRefusal{"no_remote", std::string(kNoRemoteConfigured)}; };
  // Outside any work tree the answer is a refusal, not an error.
  if (!is_inside_git_work_tree(vault)) return no_remote();

  auto resolved = resolve_git_vault_prefix(vault);
  if (!resolved) return fail(std::move(resolved).error());
  // A work tree was found but the vault was not placed in it; this case is an error, unlike the
  // refusal above.
  if (!*resolved) return fail(std::string(kVaultNotInWorkTree));
  const fs::path& top = (*resolved)->top;

  // The remaining lookups run at the repository top, not in the vault folder.
  auto has_remote = has_git_remote(top);
  if (!has_remote) return fail(std::move(has_remote).error());
  if (!*has_remote) return no_remote();

  auto upstream = current_branch_upstream(top);
  if (!upstream) return fail(std::move(upstream).error());
  if (!*upstream) {
    // The refusal names the current branch, or explains the detached HEAD.
    auto message = upstream_error_message(top);
    if (!message) return fail(std::move(message).error());
    return RemoteSyncRefusal{"error", std::move(*message)};
  }
  return RemoteSyncTarget{std::move(**resolved), std::move(**upstream)};
}

}  // namespace brelto::git
