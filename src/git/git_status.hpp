#pragma once
// The notes of a vault that differ from the last commit of its repository
// (modified, added, deleted, renamed, untracked), with their line counts
// when asked, and the small pieces every reader of `-z` output of git here
// shares: splitting NUL records, literal pathspecs, one plain run of git.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "git/git_runner.hpp"
#include "git/git_vault_location.hpp"
#include "json/record_fields.hpp"

namespace brelto::git {

// One changed note of the vault.
struct ModifiedFile {
  std::string path;           // the vault folder joined with `relative_path`
  std::string relative_path;  // "/"-separated, relative to the vault folder
  std::string status;         // "modified", "added", "deleted", "untracked" or "renamed"
  std::optional<std::uint64_t> added_lines;
  std::optional<std::uint64_t> deleted_lines;
  bool binary = false;

  bool operator==(const ModifiedFile&) const = default;
};

// The line counts of one file as `git diff --numstat` reports them.
struct NumstatEntry {
  std::optional<std::uint64_t> added_lines;
  std::optional<std::uint64_t> deleted_lines;
  bool binary = false;

  bool operator==(const NumstatEntry&) const = default;
};
using NumstatMap = std::unordered_map<std::string, NumstatEntry>;

// One record of `git status --porcelain=v1 -z`: the two-letter code and the
// path relative to the work-tree root (for a rename or copy, the new one).
struct StatusEntry {
  std::string code;
  std::string path;

  bool operator==(const StatusEntry&) const = default;
};

// Raw `-z` output cut at every NUL; empty pieces are dropped and each piece
// is decoded as UTF-8 with ill-formed bytes replaced by U+FFFD. Paths come
// verbatim in this form, never quoted or escaped.
std::vector<std::string> split_nul_records(std::string_view bytes);

// The status records in output order. A piece shorter than four bytes is
// skipped; after a rename or copy (R or C in either column) the next piece,
// the path it came from, is skipped too.
std::vector<StatusEntry> parse_status_records(const std::vector<std::string>& pieces);

// `git diff --numstat -z` records: "added TAB deleted TAB path", or, for a
// rename, "added TAB deleted TAB" followed by the old and the new path as
// pieces of their own (stored under the new one). "-" counts mean a binary
// file; a later record for a path replaces an earlier one.
NumstatMap parse_numstat_records(const std::vector<std::string>& pieces);

// An optional "+" and decimal digits only, without overflow; anything
// else is no count.
std::optional<std::uint64_t> parse_line_count(std::string_view field);

// The status word of a porcelain code, trimmed of white space: "??"
// untracked, "A" added, "D" deleted, "R" and "RM" renamed, every other
// code modified.
std::string_view status_word(std::string_view code);

// Line feeds, plus one for a last line without one (carriage returns do
// not count; an empty text has none).
std::uint64_t count_text_lines(std::string_view text);

// The Markdown notes of the vault that git reports as changed against HEAD,
// untracked ones included, in git's order. Paths outside the vault folder
// are left out, as is every file whose vault-relative path does not end in
// ".md" (letter case counts). A vault outside any work tree has none. With
// `include_stats`, tracked notes get the counts of `git diff --numstat
// HEAD` (none in a repository without a commit) and untracked ones the
// number of lines they hold (none when unreadable or not UTF-8).
// Errors: the workspace's failure code, "Failed to run git status: {}",
// "git status failed: {}", "Failed to run git rev-parse: {}", "Failed to
// run git diff --numstat: {}", "git diff --numstat failed: {}".
Result<std::vector<ModifiedFile>> list_modified_files(const std::filesystem::path& vault, bool include_stats);

// A path relative to the work-tree root as a pathspec that names exactly
// that path: wildcards and magic characters in it stay plain characters.
// The empty path names the whole work tree.
std::string literal_pathspec(std::string_view repository_path);

// The pathspec that limits a command to the vault's folder.
std::string vault_pathspec(const GitVaultLocation& location);

// `git -C <folder> <arguments>` built by `git_command_in` and run once with
// both outputs collected: no prompt variables, no stale-lock retry. The
// environment changes are applied over the runner's. A child ended by a
// signal counts as exit code 128 + the signal.
GitStarted<GitRun> run_git_captured_once(const std::filesystem::path& folder,
                                         const std::vector<std::string>& arguments,
                                         const std::vector<std::pair<std::string, std::string>>& environment = {});

}  // namespace brelto::git

template <>
struct brelto::json::Record<brelto::git::ModifiedFile> {
  using R = brelto::git::ModifiedFile;
  static constexpr std::string_view name = "ModifiedFile";
  static constexpr auto fields = std::tuple{
      field("path", &R::path),
      field("relativePath", &R::relative_path),
      field("status", &R::status),
      field("addedLines", &R::added_lines),
      field("deletedLines", &R::deleted_lines),
      field("binary", &R::binary),
  };
};
