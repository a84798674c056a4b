/*
 * Tells the vault's caches which files a git operation changed. The caller takes head_commit_id
 * before the operation and passes it to mark_vault_files_changed_since afterwards, which compares
 * that commit with the work tree, or lists every tracked vault file when there was no commit. A
 * git that fails to start or exits non-zero is passed over silently.
 */
#include "git/git_changed_files.hpp"

#include <vector>

#include "git/git_runner.hpp"
#include "git/git_status.hpp"
#include "vault_changes/vault_changes.hpp"

namespace brelto::git {

namespace fs = std::filesystem;

std::optional<std::string> head_commit_id(const fs::path& repository_root) {
  auto run = run_git_captured_once(repository_root, {"rev-parse", "--verify", "-q", "HEAD"});
  if (!run || !run->succeeded()) return std::nullopt;
  std::string id = git_stdout_text(*run);
  if (id.empty()) return std::nullopt;
  return id;
}

void mark_vault_files_changed_since(const GitVaultLocation& location, const std::optional<std::string>& before) {
  // A diff against a single commit compares it with the work tree, so commits applied since and
  // uncommitted edits both appear.
  std::vector<std::string> arguments =
      before ? std::vector<std::string>{"diff", "--name-only", "-z", "--no-renames", *before, "--"}
             : std::vector<std::string>{"ls-files", "-z", "--"};
  arguments.push_back(vault_pathspec(location));
  auto run = run_git_captured_once(location.top, arguments, {{"GIT_OPTIONAL_LOCKS", "0"}});
  if (!run || !run->succeeded()) return;
  std::vector<fs::path> changed;
  for (const auto& path : split_nul_records(run->stdout_bytes)) {
    if (auto relative = backslashes_to_slashes(location, path); relative && !relative->empty()) {
      changed.push_back(location.vault / *relative);
    }
  }
  vault_changes::mark_vault_paths_changed(location.vault, changed);
}

}  // namespace brelto::git
