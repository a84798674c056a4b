#pragma once
// Where the vault's branch stands against the branch it tracks: the branch,
// whether there is a remote and an upstream, and the commits on either side.
// Only an asked-for fetch touches the repository (its remote-tracking
// references); the work tree is never changed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "git/git_runner.hpp"
#include "json/record_fields.hpp"

namespace brelto::git {

inline constexpr std::string_view kDetachedHeadBranch = "Detached HEAD";

struct GitRemoteStatus {
  std::string branch;  // "Detached HEAD" without a branch, empty outside any work tree
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;
  bool has_remote = false;
  bool has_upstream = false;
  std::optional<std::string> upstream;  // set exactly when has_upstream

  bool operator==(const GitRemoteStatus&) const = default;
};

struct AheadBehind {
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;

  bool operator==(const AheadBehind&) const = default;
};

// The output of `rev-list --left-right --count`, trimmed and cut at tabs:
// the first piece is ahead, the second behind. A piece that is missing or
// not an optional "+" and decimal digits within 32 bits counts 0 alone.
AheadBehind parse_ahead_behind(std::string_view output);

// `rev-list --left-right --count HEAD...<upstream>` in the work-tree root.
// A run that fails (an upstream never fetched) counts (0, 0). Error:
// "Failed to run git rev-list: {}" when git cannot start.
Result<AheadBehind> ahead_behind_counts(const std::filesystem::path& repository_root, std::string_view upstream);

// The status of the vault's repository, fetching first (`fetch --quiet`,
// its outcome ignored) when asked and a remote exists. A folder outside any
// work tree gives an empty status. Errors: the workspace's failure code,
// "Vault is not inside a Git work tree", those of the branch, remote and
// upstream lookups and of ahead_behind_counts. A fetch still running at
// `time_limit` is killed and counts as one that failed.
Result<GitRemoteStatus> compute_remote_status(const std::filesystem::path& vault, bool fetch,
                                              std::chrono::milliseconds time_limit = kRemoteTransferTimeLimit);

}  // namespace brelto::git

template <>
struct brelto::json::Record<brelto::git::GitRemoteStatus> {
  using R = brelto::git::GitRemoteStatus;
  static constexpr std::string_view name = "GitRemoteStatus";
  static constexpr auto fields = std::tuple{
      field("branch", &R::branch),          field("ahead", &R::ahead),
      field("behind", &R::behind),          field("hasRemote", &R::has_remote),
      field("hasUpstream", &R::has_upstream), field("upstream", &R::upstream),
  };
};
