#pragma once
// The vault pulse: the recent commits that added, modified or deleted
// Markdown notes of the vault, newest first, each with the notes it touched
// and a GitHub commit link when the repository's `origin` is on GitHub.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/result.hpp"
#include "git/git_vault_location.hpp"
#include "json/record_fields.hpp"

namespace brelto::git {

struct VaultPulseFile {
  std::string path;    // relative to the vault folder, "/"-separated (work-tree relative before restriction)
  std::string status;  // "added", "modified" or "deleted"
  std::string title;   // the file name without ".md", every "-" a space

  bool operator==(const VaultPulseFile&) const = default;
};

struct VaultPulseCommit {
  std::string hash;
  std::string short_hash;
  std::string message;  // the subject line
  std::string author;
  std::int64_t date = 0;  // author date, Unix seconds; 0 when it does not parse
  std::optional<std::string> github_url;
  std::vector<VaultPulseFile> files;
  std::uint64_t added = 0;
  std::uint64_t modified = 0;
  std::uint64_t deleted = 0;

  bool operator==(const VaultPulseCommit&) const = default;
};

inline constexpr std::uint64_t kDefaultPulseLimit = 20;
inline constexpr std::string_view kNotAGitRepository = "Not a git repository";

// The output of `git log --name-status -z --pretty=format:%H|%h|%an|%aI|%s`
// as printed: per commit the header, a line feed, then NUL-terminated
// status codes each followed by its path (two for a rename or copy: the new
// one is kept). A header that is not five "|"-separated parts (the subject
// keeps further "|") starts no commit, and the files after it are dropped.
// "A" is "added", "D" "deleted", any other code "modified". Paths stay as
// git printed them; titles are left empty. `web_url` gives every commit
// "{web_url}/commit/{hash}".
std::vector<VaultPulseCommit> parse_vault_pulse_log(std::string_view output,
                                                    const std::optional<std::string>& web_url);

// Keeps the files inside the vault folder (paths made vault-relative) that
// end in ".md" (letter case counts), gives them titles, counts them per
// status and drops the commits left without files.
std::vector<VaultPulseCommit> restrict_pulse_to_vault(std::vector<VaultPulseCommit> commits,
                                                      const GitVaultLocation& location);

// `limit` (default 20) commits after skipping `skip` (default 0) of those
// that added, modified or deleted something in the vault folder, then
// restricted to the vault's notes. Empty for a repository without commits.
// Errors: the workspace's failure code, "Not a git repository", "Failed to
// run git log: {}", "git log failed: {}" (git's standard error, untrimmed).
Result<std::vector<VaultPulseCommit>> vault_pulse(const std::filesystem::path& vault,
                                                  std::optional<std::uint64_t> limit,
                                                  std::optional<std::uint64_t> skip);

}  // namespace brelto::git

template <>
struct brelto::json::Record<brelto::git::VaultPulseFile> {
  using R = brelto::git::VaultPulseFile;
  static constexpr std::string_view name = "VaultPulseFile";
  static constexpr auto fields = std::tuple{
      field("path", &R::path),
      field("status", &R::status),
      field("title", &R::title),
  };
};

template <>
struct brelto::json::Record<brelto::git::VaultPulseCommit> {
  using R = brelto::git::VaultPulseCommit;
  static constexpr std::string_view name = "VaultPulseCommit";
  static constexpr auto fields = std::tuple{
      field("hash", &R::hash),         field("shortHash", &R::short_hash), field("message", &R::message),
      field("author", &R::author),     field("date", &R::date),            field("githubUrl", &R::github_url),
      field("files", &R::files),       field("added", &R::added),          field("modified", &R::modified),
      field("deleted", &R::deleted),
  };
};
