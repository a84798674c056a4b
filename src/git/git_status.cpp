/*
 * Lists the Markdown notes of a vault that differ from HEAD. `list_modified_files` finds the
 * vault's work tree, runs `git status --porcelain=v1 -z` limited to the vault's pathspec, cuts the
 * output at NULs with `split_nul_records`, parses it with `parse_status_records` and keeps the
 * ".md" paths. With stats, `read_numstat` fills a map from `git diff --numstat -z HEAD`, looked up
 * by the same work-tree-relative path, and untracked notes are counted by reading them from disk.
 * Every git here goes through `run_git_captured_once`; the read-only queries also pass
 * `GIT_OPTIONAL_LOCKS=0`.
 */
#include "git/git_status.hpp"

#include <limits>

#include "base/atomic_file.hpp"
#include "git/git_command.hpp"
#include "paths/path_forms.hpp"
#include "platform/process.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace brelto::git {
namespace {

// Used for git's standard error in failure texts.
std::string trimmed_lossy(std::string_view bytes) {
  return std::string(text::trim_white_space(text::utf8_lossy(bytes)));
}

// Read-only queries must not take the index lock that the user's own git
// commands need (status refreshes the index when it can).
const std::vector<std::pair<std::string, std::string>> kReadOnlyGit = {{"GIT_OPTIONAL_LOCKS", "0"}};

// Only the first two bytes are checked, and `substr` clamps a shorter code: "RM" and " C" count, "
// M" does not.
bool is_rename_or_copy(std::string_view code) {
  for (char c : code.substr(0, 2)) {
    if (c == 'R' || c == 'C') return true;
  }
  return false;
}

// The lines of an untracked note, or none when it cannot be read or is not
// UTF-8 text.
std::optional<std::uint64_t> untracked_note_lines(const std::string& path) {
  // An unreadable file and one that is not UTF-8 both give no count rather than an error.
  auto bytes = read_file(path, ReadOptions{.non_blocking = true, .regular_only = true});
  if (!bytes || !text::is_utf8(*bytes)) return std::nullopt;
  return count_text_lines(*bytes);
}

// Fills `numstat` with the counts of `git diff --numstat HEAD`; leaves it
// empty in a repository without a commit.
Status read_numstat(const GitVaultLocation& location, NumstatMap& numstat) {
  // This exits non-zero when there is no commit yet. The numstat map then stays empty instead of
  // failing the whole listing.
  auto head = run_git_captured_once(location.top, {"rev-parse", "--verify", "HEAD"});
  if (!head) return fail("Failed to run git rev-parse: " + head.error().text);
  // No commit yet: nothing to count against.
  if (!head->succeeded()) return {};
  auto diff = run_git_captured_once(
      location.top, {"diff", "--numstat", "-z", "--find-renames", "HEAD", "--", vault_pathspec(location)},
      kReadOnlyGit);
  if (!diff) return fail("Failed to run git diff --numstat: " + diff.error().text);
  if (!diff->succeeded()) return fail("git diff --numstat failed: " + trimmed_lossy(diff->stderr_bytes));
  // Keys are relative to `location.top`, like the status paths, so `list_modified_files` can find
  // entries by `entry.path`.
  numstat = parse_numstat_records(split_nul_records(diff->stdout_bytes));
  return {};
}

}  // namespace

std::vector<std::string> split_nul_records(std::string_view bytes) {
  std::vector<std::string> pieces;
  // "a\0\0b\0" gives ["a", "b"]: the empty piece between the NULs is dropped, and the empty rest
  // after the final NUL ends the loop.
  while (!bytes.empty()) {
    const std::size_t nul = bytes.find('\0');
    const std::string_view piece = bytes.substr(0, nul);
    if (!piece.empty()) pieces.push_back(text::utf8_lossy(piece));
    if (nul == std::string_view::npos) break;
    bytes.remove_prefix(nul + 1);
  }
  return pieces;
}

std::vector<StatusEntry> parse_status_records(const std::vector<std::string>& pieces) {
  std::vector<StatusEntry> entries;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    // Four bytes is the least that holds the code, the blank and a one-byte path.
    if (piece.size() < 4) continue;
    // "XY PATH"; the third byte is the blank between them.
    StatusEntry entry{piece.substr(0, 2), piece.substr(3)};
    // This works because a non-empty old path is never dropped by `split_nul_records`. ["R
    // new.md", "old.md", " M x.md"] gives new.md and x.md.
    if (is_rename_or_copy(entry.code)) ++i;  // the path it came from
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<std::uint64_t> parse_line_count(std::string_view field) {
  // "+12" gives 12; "-", the binary marker, and "" give no count.
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  if (field.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // This is the test for value * 10 + digit <= kMax, rearranged so that nothing wraps.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

NumstatMap parse_numstat_records(const std::vector<std::string>& pieces) {
  NumstatMap map;
  std::size_t i = 0;
  while (i < pieces.size()) {
    const std::string_view piece = pieces[i];
    const std::size_t first = piece.find('\t');
    // The search for the second tab starts past the first one; without a first tab, `second` stays
    // npos and the piece is skipped.
    const std::size_t second = first == std::string_view::npos ? first : piece.find('\t', first + 1);
    if (second == std::string_view::npos) {
      ++i;
      continue;
    }
    const std::string_view added = piece.substr(0, first);
    const std::string_view deleted = piece.substr(first + 1, second - first - 1);
    const std::string_view path = piece.substr(second + 1);
    // When either field is "-", that field parses to no count and the entry is marked binary.
    NumstatEntry entry{parse_line_count(added), parse_line_count(deleted), added == "-" || deleted == "-"};
    if (!path.empty()) {
      map.insert_or_assign(std::string(path), entry);
      ++i;
    } else if (i + 2 < pieces.size()) {
      // A rename: the old path, then the new one, as pieces of their own.
      map.insert_or_assign(pieces[i + 2], entry);
      // For a rename the piece is "3\t1\t", followed by the old path and then the new one. All
      // three pieces are consumed.
      i += 3;
    } else {
      // A rename record cut short before its two paths is skipped.
      ++i;
    }
  }
  return map;
}

std::string_view status_word(std::string_view code) {
  const std::string_view trimmed = text::trim_white_space(code);
  // Trimming turns " M" into "M" and "A " into "A". "AM" matches nothing here and falls to
  // "modified".
  if (trimmed == "??") return "untracked";
  if (trimmed == "A") return "added";
  if (trimmed == "D") return "deleted";
  if (trimmed == "R" || trimmed == "RM") return "renamed";
  return "modified";
}

std::uint64_t count_text_lines(std::string_view text) {
  std::uint64_t lines = 0;
  // "a\nb" counts 2, "a\n" counts 1 and "\n\n" counts 2.
  for (char c : text) lines += c == '\n';
  if (!text.empty() && text.back() != '\n') ++lines;
  return lines;
}

std::string literal_pathspec(std::string_view repository_path) {
  // The empty prefix becomes ":(literal).", which names the whole work tree.
  return ":(literal)" + std::string(repository_path.empty() ? std::string_view(".") : repository_path);
}

std::string vault_pathspec(const GitVaultLocation& location) { return literal_pathspec(location.prefix); }

GitStarted<GitRun> run_git_captured_once(const std::filesystem::path& folder,
                                         const std::vector<std::string>& arguments,
                                         const std::vector<std::pair<std::string, std::string>>& environment) {
  auto command = git_command_in(folder);
  if (!command) return tl::unexpected(GitStartError{command.error()});
  platform::ProcessOptions launch = std::move(*command);
  launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
  // Our pathspecs carry their own magic; a literal-pathspec mode inherited
  // from the environment would read it as part of the name.
  launch.env_changes.emplace_back("GIT_LITERAL_PATHSPECS", std::nullopt);
  // These are added after the unset of GIT_LITERAL_PATHSPECS, so a caller's entry for a name is
  // applied after it.
  for (const auto& [name, value] : environment) launch.env_changes.emplace_back(name, value);
  auto run = platform::run_to_completion(launch);
  if (!run) return tl::unexpected(GitStartError{run.error()});
  GitRun finished;
  if (run->status.code) {
    finished.exit_code = static_cast<std::uint32_t>(*run->status.code);
  } else {
    // With neither a code nor a signal this gives 128.
    finished.exit_code = 128 + static_cast<std::uint32_t>(run->status.signal.value_or(0));
  }
  finished.stdout_bytes = std::move(run->stdout_text);
  finished.stderr_bytes = std::move(run->stderr_text);
  return finished;
}

Result<std::vector<ModifiedFile>> list_modified_files(const std::filesystem::path& vault, bool include_stats) {
  auto resolved = resolve_git_vault_prefix(vault);
  if (!resolved) return fail(std::move(resolved).error());
  // A vault outside any work tree is an empty list, not an error.
  if (!*resolved) return std::vector<ModifiedFile>{};
  const GitVaultLocation& location = **resolved;

  auto status = run_git_captured_once(location.top,
                                      {"status", "--porcelain=v1", "-z", "--untracked-files=all", "--",
                                       vault_pathspec(location)},
                                      kReadOnlyGit);
  if (!status) return fail("Failed to run git status: " + status.error().text);
  if (!status->succeeded()) return fail("git status failed: " + trimmed_lossy(status->stderr_bytes));

  NumstatMap numstat;
  if (include_stats) {
    if (auto counted = read_numstat(location, numstat); !counted) return fail(std::move(counted).error());
  }

  std::vector<ModifiedFile> files;
  for (auto& entry : parse_status_records(split_nul_records(status->stdout_bytes))) {
    auto relative = backslashes_to_slashes(location, entry.path);
    // The ".md" test is case-sensitive. An entry that `backslashes_to_slashes` turns into nothing
    // is also left out.
    if (!relative || !relative->ends_with(".md")) continue;
    ModifiedFile file;
    file.path = paths::path_to_text(location.vault / *relative);
    file.status = std::string(status_word(entry.code));
    if (include_stats) {
      // `git diff HEAD` does not cover untracked files, so their lines are counted from the file
      // on disk.
      if (entry.code == "??") {
        file.added_lines = untracked_note_lines(file.path);
      } else if (auto found = numstat.find(entry.path); found != numstat.end()) {
        file.added_lines = found->second.added_lines;
        file.deleted_lines = found->second.deleted_lines;
        file.binary = found->second.binary;
      }
    }
    file.relative_path = std::move(*relative);
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace brelto::git
