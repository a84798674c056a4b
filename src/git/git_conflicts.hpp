#pragma once
// A repository stopped in the middle of a merge or a rebase: which of the
// two it is, which files of the vault are still unmerged, taking one side
// of a conflicted file, and finishing the operation once none is left.
// Git's own state is read only through the `git` program.

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "git/git_runner.hpp"
#include "git/git_vault_location.hpp"

namespace brelto::git {

// Entries of the git directory that mark an unfinished operation.
enum class GitStateMarker { MergeHead, RebaseApply, RebaseMerge };
// "MERGE_HEAD", "rebase-apply", "rebase-merge".
std::string_view git_state_marker_name(GitStateMarker marker);

enum class ConflictMode { Rebase, Merge, None };
// "rebase", "merge", "none".
std::string_view conflict_mode_text(ConflictMode mode);

// Where a marker lives: `git rev-parse --git-path <name>` in the work-tree
// root, run once; a relative answer is joined to the root. Errors: "Failed
// to resolve Git state path: {}" (git cannot start), "Git state path
// resolution failed" (non-zero exit).
Result<std::filesystem::path> git_state_path(const GitVaultLocation& location, GitStateMarker marker);

// True once one of the markers, tried in order, exists (file or folder).
// A marker whose path cannot be resolved counts as absent.
bool any_git_state_path_exists(const GitVaultLocation& location, std::initializer_list<GitStateMarker> markers);

// Never fail: a vault that cannot be placed in a work tree is in neither.
bool is_merge_in_progress(const std::filesystem::path& vault);
bool is_rebase_in_progress(const std::filesystem::path& vault);
// Rebase before merge, so a repository showing both reports a rebase.
ConflictMode detect_conflict_mode(const std::filesystem::path& vault);

// One record of `git ls-files --unmerged -z` ("mode object stage TAB
// path"): the path made vault-relative, or nothing for a record without a
// tab, a path outside the vault folder or the folder itself. The path is
// everything after the first tab, as git printed it.
std::optional<std::string> parse_unmerged_record(std::string_view record, const GitVaultLocation& location);

// The vault's files with unmerged index entries, vault-relative with "/",
// each once, sorted byte-wise. git's exit code is not looked at: a failing
// run that prints nothing gives an empty list. Errors: the workspace's
// failure code, "Vault is not inside a Git work tree", "Failed to check
// conflicts: {}".
Result<std::vector<std::string>> list_unmerged_files(const std::filesystem::path& vault);

// The errors of `list_unmerged_files`, and "Cannot commit: {n} file(s)
// still have unresolved conflicts" when it lists any.
Status ensure_no_unmerged_files(const std::filesystem::path& vault);

// Takes one side ("ours" or "theirs", exactly) of one conflicted file of
// the vault and stages it (`checkout --ours|--theirs` and `add` through
// `run_git_checked` in the work-tree root). The file, once checked out, is
// marked for the vault's caches. Errors: the workspace's failure code,
// "Vault is not inside a Git work tree", "Invalid strategy '{}': must be
// 'ours' or 'theirs'", the refusals of `resolve_vault_file_target`, and
// the runner's texts for `checkout` and `add`.
Status resolve_conflict_file(const std::filesystem::path& vault, std::string_view file, std::string_view strategy);

// Runs the finishing command once in the work-tree root: `rebase
// --continue` with GIT_EDITOR "true" in mode rebase, `commit -m "Resolve
// merge conflicts"` otherwise. Errors: "Failed to run git rebase
// --continue: {}" or "Failed to run git commit: {}" when git cannot start.
Result<GitRun> finish_conflict_resolution(const GitVaultLocation& location, ConflictMode mode);

// "git rebase --continue failed: {}" or "git commit failed: {}" with the
// trimmed standard error, or the trimmed standard output when that is empty.
std::string resolution_failure_message(const GitRun& run, ConflictMode mode);

// Finishes a merge or rebase once every conflict is settled: no unmerged
// file may be left, the author identity is ensured, then the finishing
// command runs. Returns its standard output (decoded, not trimmed). In a
// rebase the files that changed in the vault are marked for its caches.
// Errors: the workspace's failure code, "Vault is not inside a Git work
// tree", those of `ensure_no_unmerged_files`, of the author identity, of
// `finish_conflict_resolution` and `resolution_failure_message`.
Result<std::string> commit_conflict_resolution(const std::filesystem::path& vault);

}  // namespace brelto::git
