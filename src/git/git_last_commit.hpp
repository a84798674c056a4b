#pragma once
// The last commit that touched a vault's folder: its short hash and, when
// the repository's `origin` is on GitHub, the commit's web address.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/result.hpp"
#include "json/record_fields.hpp"

namespace brelto::git {

struct LastCommitInfo {
  std::string short_hash;
  std::optional<std::string> commit_url;

  bool operator==(const LastCommitInfo&) const = default;
};

// "https://github.com/<owner>/<name>/commit/<hash>" when the folder's
// `origin` is on GitHub; nothing otherwise (never an error).
std::optional<std::string> github_commit_url(const std::filesystem::path& repository_root, std::string_view hash);

// The newest commit that touched the vault's folder. Nothing for a
// repository without commits, when no commit touched the folder, or for
// output that is not "<hash>|<short hash>". Errors: the workspace's failure
// code, "Not a git repository", "Failed to run git log: {}", "git log
// failed: {}" (git's standard error, untrimmed).
Result<std::optional<LastCommitInfo>> read_last_commit_info(const std::filesystem::path& vault);

}  // namespace brelto::git

template <>
struct brelto::json::Record<brelto::git::LastCommitInfo> {
  using R = brelto::git::LastCommitInfo;
  static constexpr std::string_view name = "LastCommitInfo";
  static constexpr auto fields = std::tuple{
      field("shortHash", &R::short_hash),
      field("commitUrl", &R::commit_url),
  };
};
