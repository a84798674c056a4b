#pragma once
// The last commits of one vault file, and the step every file-level git
// query shares: a vault file turned into the pathspec git understands.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/result.hpp"
#include "git/git_runner.hpp"
#include "git/git_vault_location.hpp"
#include "json/record_fields.hpp"

namespace brelto::git {

// One commit of a file's history.
struct FileHistoryEntry {
  std::string hash;
  std::string short_hash;
  std::string message;  // the subject line
  std::string author;
  std::int64_t date = 0;  // author date, Unix seconds; 0 when it does not parse

  bool operator==(const FileHistoryEntry&) const = default;
};

// A vault file placed in its work tree.
struct ResolvedVaultFile {
  GitVaultWorkspace workspace;
  std::string relative;  // below the vault, "/"-separated, no "." or ".." parts
  std::string pathspec;  // below the work-tree root: the prefix, "/" and `relative`
};

// How many commits the history lists at most.
inline constexpr int kFileHistoryLimit = 20;

// A read-only query: `git -C <root> <arguments>` started once with both
// outputs collected (standard input the null device), without the prompt
// variables and without the stale-lock retry. The start error's text is
// the cause a caller puts into its own message.
GitStarted<GitRun> run_git_query(const std::filesystem::path& root, const std::vector<std::string>& arguments);

// The workspace of the vault and the file's pathspec. Errors: the
// workspace's failure code, "Vault is not inside a Git work tree", "File {}
// is not inside vault {}".
Result<ResolvedVaultFile> resolve_vault_file_pathspec(const std::filesystem::path& vault,
                                                      const std::filesystem::path& file);

// One line of `log --format=%H|%h|%an|%aI|%s`; nothing for an empty line or
// one with fewer than five "|"-separated parts (the subject keeps every
// further "|").
std::optional<FileHistoryEntry> parse_file_history_line(std::string_view line);

// The newest 20 commits that touched the file under its current path
// (renames are not followed), newest first; empty for a repository without
// commits. Errors: those of resolve_vault_file_pathspec, "Failed to run git
// log: {}", "git log failed: {}" (git's standard error, untrimmed).
Result<std::vector<FileHistoryEntry>> file_history(const std::filesystem::path& vault,
                                                   const std::filesystem::path& file);

}  // namespace brelto::git

template <>
struct brelto::json::Record<brelto::git::FileHistoryEntry> {
  using R = brelto::git::FileHistoryEntry;
  static constexpr std::string_view name = "FileHistoryEntry";
  static constexpr auto fields = std::tuple{
      field("hash", &R::hash),       field("shortHash", &R::short_hash), field("message", &R::message),
      field("author", &R::author),   field("date", &R::date),
  };
};
