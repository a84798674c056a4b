#pragma once
// Web addresses on the hosting service of a vault's repository: the address
// of one vault file on the current branch (GitHub, GitLab, Bitbucket and the
// Gitea family, the GitHub form for any other host, a plain locator when the
// remote names no host), and the GitHub repository address that commit links
// are built from. Nothing here changes the repository.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"

namespace brelto::git {

// The hosts the address rules compare with.
inline constexpr std::string_view kGitHubWebHost = "github.com";
inline constexpr std::string_view kCodebergHost = "codeberg.org";

// The address form of a host; `kGitea` covers Gitea, Forgejo and Codeberg,
// `kGitHub` every host no other kind matches.
enum class GitHostKind { kBitbucket, kGitea, kGitLab, kGitHub };

// A remote URL read as a web site: "https://<host>/<owner path>" and the
// host's kind.
struct RemoteWebBase {
  std::string base;
  GitHostKind kind = GitHostKind::kGitHub;

  bool operator==(const RemoteWebBase&) const = default;
};

// The host (after the last "@" of the authority, port kept) and the path of
// a URL's text after its scheme; nothing without a "/".
std::optional<std::pair<std::string, std::string>> split_host_and_path(std::string_view text);

// Reads https://, http://, ssh://, git:// and SCP-like (user@host:path)
// remotes; the path loses its "/" at both ends and one trailing ".git".
// Nothing when no form gives a non-empty host and path. Credentials never
// reach the base.
std::optional<RemoteWebBase> detect_git_host_kind(std::string_view remote_url);

// Every byte outside A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex).
std::string percent_encode_segment(std::string_view text);
// percent_encode_segment on each "/"-separated piece; every "/" stays.
std::string encode_url_path(std::string_view text);

// The file's address in the host's form (blob, -/blob, src, src/branch).
std::string file_web_url_for_host(const RemoteWebBase& base, std::string_view branch,
                                  std::string_view repository_path);

// Space, "#" and "%" as %20, %23 and %25; everything else as it is.
std::string escape_locator_part(std::string_view text);
// The remote URL with any user name and password before its host left out
// (only for URLs with a scheme; other remotes carry none).
std::string remote_url_without_credentials(std::string_view remote_url);
// "<remote>#<branch>:<path>" for a remote whose host cannot be read.
std::string fallback_file_locator(std::string_view remote_url, std::string_view branch,
                                  std::string_view repository_path);

// "https://github.com/<owner>/<name>" for an `origin` URL on GitHub (git@,
// https://, http://, ssh://git@, or with credentials before the host);
// nothing for any other URL or one without owner and name.
std::optional<std::string> github_web_url_from_remote(std::string_view remote_url);
// github_web_url_from_remote of `git remote get-url origin` in the folder;
// nothing whenever git cannot tell (never an error).
std::optional<std::string> github_web_url(const std::filesystem::path& repository_folder);

// The web address of a vault file on the current branch of the repository's
// remote (`origin`, else the first one listed). Nothing when the vault is in
// no work tree, the file is the vault folder itself, or there is no remote.
// Errors: the workspace's failure code, those of the remote list, "File {}
// is not inside vault {}", "Failed to get branch: {}", git's trimmed error
// output of `git branch` (or "git branch failed").
Result<std::optional<std::string>> git_file_web_url(const std::filesystem::path& vault,
                                                    const std::filesystem::path& file);

}  // namespace brelto::git
