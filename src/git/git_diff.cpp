#include "git/git_diff.hpp"

#include <sys/stat.h>

#include <system_error>
#include <utility>
#include <vector>

#include "base/atomic_file.hpp"
#include "git/git_commit.hpp"
#include "git/git_history.hpp"
#include "git/git_status.hpp"
#include "git/git_vault_location.hpp"
#include "text/lines.hpp"
#include "text/utf8.hpp"

namespace brelto::git {
namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// `git diff` as text: no colour escapes, no configured external diff
// program and no text conversion filter, whatever the repository says.
std::vector<std::string> text_diff_arguments(std::initializer_list<std::string> rest) {
  std::vector<std::string> arguments{"diff", "--no-color", "--no-ext-diff", "--no-textconv"};
  arguments.insert(arguments.end(), rest.begin(), rest.end());
  return arguments;
}

}  // namespace

bool is_valid_commit_hash(std::string_view hash) {
  if (hash.size() < 4 || hash.size() > 64) return false;
  for (char c : hash) {
    if (!is_hex_digit(c)) return false;
  }
  return true;
}

std::string untracked_file_diff(std::string_view pathspec, std::string_view content) {
  const std::vector<std::string_view> lines = text::split_lines(content);
  const std::string path(pathspec);
  std::string diff = "diff --git a/" + path + " b/" + path + "\nnew file\n--- /dev/null\n+++ b/" + path +
                     "\n@@ -0,0 +1," + std::to_string(lines.size()) + " @@\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) diff += '\n';
    diff += '+';
    diff += lines[i];
  }
  return diff;
}

Result<std::string> commit_diff(const std::filesystem::path& vault, std::string_view commit_hash) {
  if (!is_valid_commit_hash(commit_hash)) return fail(std::string(kInvalidCommitHash));
  auto located = resolve_git_vault_prefix(vault);
  if (!located) return fail(std::move(located.error()));
  if (!*located) return fail(std::string(kVaultNotInWorkTree));
  auto run = run_git_query((*located)->top, {"show", "--format=", "--patch", "--no-color", "--no-ext-diff",
                                             "--no-textconv", std::string(commit_hash)});
  if (!run) return fail("Failed to run git show: " + run.error().text);
  if (!run->succeeded()) return fail(git_stderr_text(*run));
  return text::utf8_lossy(run->stdout_bytes);
}

Result<std::string> file_diff_at_commit(const std::filesystem::path& vault, const std::filesystem::path& file,
                                        std::string_view commit_hash) {
  if (!is_valid_commit_hash(commit_hash)) return fail(std::string(kInvalidCommitHash));
  auto resolved = resolve_vault_file_pathspec(vault, file);
  if (!resolved) return fail(std::move(resolved.error()));
  const std::filesystem::path& root = resolved->workspace.top;
  const std::string hash(commit_hash);

  auto diff = run_git_query(root, text_diff_arguments({hash + "^", hash, "--", literal_pathspec(resolved->pathspec)}));
  if (!diff) return fail("Failed to run git diff: " + diff.error().text);
  std::string patch = text::utf8_lossy(diff->stdout_bytes);
  if (!patch.empty()) return patch;

  // No parent, or the commit left the file alone: the whole file as the
  // commit holds it.
  auto shown = run_git_query(root, {"show", "--no-textconv", hash + ":" + resolved->pathspec});
  if (!shown) return fail("Failed to run git show: " + shown.error().text);
  if (!shown->succeeded()) return std::string();
  return untracked_file_diff(resolved->pathspec, text::utf8_lossy(shown->stdout_bytes));
}

Result<std::string> working_tree_file_diff(const std::filesystem::path& vault, const std::filesystem::path& file) {
  auto resolved = resolve_vault_file_pathspec(vault, file);
  if (!resolved) return fail(std::move(resolved.error()));
  const std::filesystem::path& root = resolved->workspace.top;

  auto unstaged = run_git_query(root, text_diff_arguments({"--", literal_pathspec(resolved->pathspec)}));
  if (!unstaged) return fail("Failed to run git diff: " + unstaged.error().text);
  if (std::string patch = text::utf8_lossy(unstaged->stdout_bytes); !patch.empty()) return patch;

  auto staged = run_git_query(root, text_diff_arguments({"--cached", "--", literal_pathspec(resolved->pathspec)}));
  if (!staged) return fail("Failed to run git diff --cached: " + staged.error().text);
  if (std::string patch = text::utf8_lossy(staged->stdout_bytes); !patch.empty()) return patch;

  // `-z` keeps the path unquoted; only the leading "??" of the entry is read.
  auto status = run_git_query(root, {"status", "--porcelain", "-z", "--", literal_pathspec(resolved->pathspec)});
  if (!status) return fail("Failed to run git status: " + status.error().text);
  const std::string& listed = status->stdout_bytes;
  if (listed.size() < 2 || listed.compare(0, 2, "??") != 0) return std::string();

  // The file git judged: the vault folder and the relative path it was
  // placed by, so a ".." in the argument cannot lead the read elsewhere.
  // A link is shown as git would store it, by its target text, never by
  // the file it points to (which may lie outside the vault).
  const std::filesystem::path untracked = resolved->workspace.vault / resolved->relative;
  struct stat own {};
  if (::lstat(untracked.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(untracked, ec);
    if (ec) return fail("Failed to read file: " + ec.message());
    return untracked_file_diff(resolved->pathspec, text::utf8_lossy(target.native()));
  }
  const ReadOptions options{.non_blocking = true, .regular_only = true};
  auto content = read_file(untracked, options);
  if (!content) return fail("Failed to read file: " + content.error().message());
  if (!text::is_utf8(*content)) return fail("Failed to read file: the file is not valid UTF-8");
  return untracked_file_diff(resolved->pathspec, *content);
}

}  // namespace brelto::git
