/*
 * Detects and settles merge and rebase conflicts in the repository holding a vault. The state
 * comes from git's marker files, located with `rev-parse --git-path`, and the conflicted files
 * from `ls-files --unmerged` limited to the vault's pathspec. resolve_conflict_file takes one side
 * of a file and stages it; commit_conflict_resolution then refuses while any unmerged file
 * remains, ensures an author, and either continues the rebase or commits the merge.
 */
#include "git/git_conflicts.hpp"

#include <algorithm>
#include <system_error>

#include "git/git_author.hpp"
#include "git/git_changed_files.hpp"
#include "git/git_commit.hpp"
#include "git/git_discard.hpp"
#include "git/git_status.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"
#include "vault_changes/vault_changes.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;

// False rather than an error when the vault cannot be located or lies outside a work tree, so the
// in-progress checks simply answer no.
bool any_marker_of_vault(const fs::path& vault, std::initializer_list<GitStateMarker> markers) {
  auto resolved = resolve_git_vault_prefix(vault);
  if (!resolved || !*resolved) return false;
  return any_git_state_path_exists(**resolved, markers);
}

// Turns the optional location into an error: a resolution failure passes through, and no work tree
// gives kVaultNotInWorkTree.
Result<GitVaultLocation> vault_in_work_tree(const fs::path& vault) {
  auto resolved = resolve_git_vault_prefix(vault);
  if (!resolved) return fail(std::move(resolved).error());
  if (!*resolved) return fail(std::string(kVaultNotInWorkTree));
  return std::move(**resolved);
}

Result<std::vector<std::string>> unmerged_files_of(const GitVaultLocation& location) {
  // GIT_OPTIONAL_LOCKS=0 keeps this read-only query from taking optional locks; -z gives
  // NUL-terminated records with paths printed verbatim.
  auto run = run_git_captured_once(location.top, {"ls-files", "--unmerged", "-z", "--", vault_pathspec(location)},
                                   {{"GIT_OPTIONAL_LOCKS", "0"}});
  if (!run) return fail("Failed to check conflicts: " + run.error().text);
  std::vector<std::string> files;
  for (const auto& record : split_nul_records(run->stdout_bytes)) {
    if (auto path = parse_unmerged_record(record, location)) files.push_back(std::move(*path));
  }
  // One record per conflict stage, up to three per file.
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

std::string trimmed_text(std::string_view bytes) {
  return std::string(text::trim_white_space(text::utf8_lossy(bytes)));
}

}  // namespace

std::string_view git_state_marker_name(GitStateMarker marker) {
  switch (marker) {
    case GitStateMarker::MergeHead:
      return "MERGE_HEAD";
    case GitStateMarker::RebaseApply:
      return "rebase-apply";
    case GitStateMarker::RebaseMerge:
      return "rebase-merge";
  }
  return "";
}

std::string_view conflict_mode_text(ConflictMode mode) {
  switch (mode) {
    case ConflictMode::Rebase:
      return "rebase";
    case ConflictMode::Merge:
      return "merge";
    case ConflictMode::None:
      return "none";
  }
  return "none";
}

Result<fs::path> git_state_path(const GitVaultLocation& location, GitStateMarker marker) {
  // --git-path gives where git keeps that file, which follows linked worktrees and a separate git
  // directory instead of assuming .git/<name>.
  auto run = run_git_captured_once(location.top,
                                   {"rev-parse", "--git-path", std::string(git_state_marker_name(marker))});
  if (!run) return fail("Failed to resolve Git state path: " + run.error().text);
  if (!run->succeeded()) return fail("Git state path resolution failed");
  // The printed path may be relative to the folder git ran in, the work-tree top, so a relative
  // one is joined to location.top and an absolute one is kept.
  fs::path printed(trimmed_text(run->stdout_bytes));
  if (printed.is_absolute()) return printed;
  return location.top / printed;
}

bool any_git_state_path_exists(const GitVaultLocation& location, std::initializer_list<GitStateMarker> markers) {
  for (GitStateMarker marker : markers) {
    auto path = git_state_path(location, marker);
    // A marker whose path cannot be resolved counts as absent, as does one whose existence check
    // errors, so failures lean towards "not in progress".
    if (!path) continue;
    std::error_code ec;
    if (fs::exists(*path, ec)) return true;
  }
  return false;
}

bool is_merge_in_progress(const fs::path& vault) { return any_marker_of_vault(vault, {GitStateMarker::MergeHead}); }

bool is_rebase_in_progress(const fs::path& vault) {
  return any_marker_of_vault(vault, {GitStateMarker::RebaseMerge, GitStateMarker::RebaseApply});
}

ConflictMode detect_conflict_mode(const fs::path& vault) {
  // Rebase is tested first, so a repository showing both a rebase directory and MERGE_HEAD is
  // treated as a rebase and continued rather than committed.
  if (is_rebase_in_progress(vault)) return ConflictMode::Rebase;
  if (is_merge_in_progress(vault)) return ConflictMode::Merge;
  return ConflictMode::None;
}

std::optional<std::string> parse_unmerged_record(std::string_view record, const GitVaultLocation& location) {
  // A record reads "<mode> <object> <stage>\t<path>"; only the text after the first tab is used.
  const std::size_t tab = record.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  // With -z the path is printed verbatim and may itself hold a tab.
  auto relative = backslashes_to_slashes(location, record.substr(tab + 1));
  if (!relative || relative->empty()) return std::nullopt;
  return relative;
}

Result<std::vector<std::string>> list_unmerged_files(const fs::path& vault) {
  auto location = vault_in_work_tree(vault);
  if (!location) return fail(std::move(location).error());
  return unmerged_files_of(*location);
}

Status ensure_no_unmerged_files(const fs::path& vault) {
  auto files = list_unmerged_files(vault);
  if (!files) return fail(std::move(files).error());
  if (!files->empty()) {
    return fail("Cannot commit: " + std::to_string(files->size()) + " file(s) still have unresolved conflicts");
  }
  return {};
}

Status resolve_conflict_file(const fs::path& vault, std::string_view file, std::string_view strategy) {
  auto location = vault_in_work_tree(vault);
  if (!location) return fail(std::move(location).error());
  // Only "ours" and "theirs" map to checkout flags; anything else, a different case included,
  // fails before git runs.
  std::string flag;
  if (strategy == "ours") {
    flag = "--ours";
  } else if (strategy == "theirs") {
    flag = "--theirs";
  } else {
    return fail("Invalid strategy '" + std::string(strategy) + "': must be 'ours' or 'theirs'");
  }
  auto target = resolve_vault_file_target(*location, file);
  if (!target) return fail(std::move(target).error());
  // A literal pathspec, so wildcard characters in a file name match only that name.
  const std::string pathspec = literal_pathspec(target->repository_path);

  // checkout --ours or --theirs writes that stage's version into the work tree; the add afterwards
  // is what marks the conflict resolved in the index.
  if (auto checkout = run_git_checked(location->top, {"checkout", flag, "--", pathspec}); !checkout) {
    return checkout;
  }
  // The chosen side is on disk now, whether or not staging succeeds.
  vault_changes::mark_vault_paths_changed(location->vault, std::vector<fs::path>{target->file});
  return run_git_checked(location->top, {"add", "--", pathspec});
}

Result<GitRun> finish_conflict_resolution(const GitVaultLocation& location, ConflictMode mode) {
  const bool rebase = mode == ConflictMode::Rebase;
  // GIT_EDITOR=true accepts the prepared message so rebase --continue never opens an editor; a
  // merge is committed with a fixed message.
  GitStarted<GitRun> run =
      rebase ? run_git_captured_once(location.top, {"rebase", "--continue"}, {{"GIT_EDITOR", "true"}})
             : run_git_captured_once(location.top, {"commit", "-m", "Resolve merge conflicts"});
  if (!run) {
    return fail(std::string(rebase ? "Failed to run git rebase --continue: " : "Failed to run git commit: ") +
                run.error().text);
  }
  // A non-zero exit still comes back as a run: the caller marks changed files before judging it.
  return std::move(*run);
}

std::string resolution_failure_message(const GitRun& run, ConflictMode mode) {
  std::string detail = trimmed_text(run.stderr_bytes);
  if (detail.empty()) detail = trimmed_text(run.stdout_bytes);
  const std::string_view label = mode == ConflictMode::Rebase ? "git rebase --continue" : "git commit";
  return std::string(label) + " failed: " + detail;
}

Result<std::string> commit_conflict_resolution(const fs::path& vault) {
  auto location = vault_in_work_tree(vault);
  if (!location) return fail(std::move(location).error());
  // Unmerged files are checked before anything runs, so a half-resolved conflict never reaches
  // commit or rebase --continue.
  if (auto clean = ensure_no_unmerged_files(vault); !clean) return fail(std::move(clean).error());
  if (auto identity = ensure_git_author_identity(location->top); !identity) return fail(std::move(identity).error());

  const ConflictMode mode = detect_conflict_mode(vault);
  // A rebase goes on to apply the commits after the settled one: their
  // files change on disk (and a next conflict leaves its markers there).
  std::optional<std::string> before;
  // Only a rebase records HEAD, since committing a merge leaves the work tree as it is; without a
  // HEAD id nothing is marked.
  if (mode == ConflictMode::Rebase) before = head_commit_id(location->top);

  auto run = finish_conflict_resolution(*location, mode);
  if (!run) return fail(std::move(run).error());
  // Marking comes before the exit check, so files written by a rebase that stopped again on a
  // conflict are still reported.
  if (before) mark_vault_files_changed_since(*location, before);
  if (!run->succeeded()) return fail(resolution_failure_message(*run, mode));
  return text::utf8_lossy(run->stdout_bytes);
}

}  // namespace brelto::git
