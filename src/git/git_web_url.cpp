/*
 * Turns a vault file into a web address on its repository's hosting service. git_file_web_url runs
 * the steps in order: resolve_git_vault_prefix gives the work-tree root and prefix, and
 * to_git_pathspec gives the repository path. Next come the remote from list_git_remotes and the
 * branch from current_branch_for_url. detect_git_host_kind reads the remote URL into an https base
 * and a host kind, and file_web_url_for_host assembles the address, percent-encoding each path
 * piece. A remote whose host cannot be read gets fallback_file_locator's text with credentials
 * removed, and github_web_url separately reads `origin` and accepts only GitHub forms.
 */
#include "git/git_web_url.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "base/text.hpp"
#include "git/git_remote_lookup.hpp"
#include "git/git_runner.hpp"
#include "git/git_status.hpp"
#include "git/git_vault_location.hpp"
#include "paths/path_key.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace brelto::git {
namespace {

// The two schemes are tried in the given order; the text after the matching one goes to
// split_host_and_path.
std::optional<std::pair<std::string, std::string>> split_after_scheme(std::string_view url,
                                                                      std::string_view first,
                                                                      std::string_view second) {
  if (url.starts_with(first)) return split_host_and_path(url.substr(first.size()));
  if (url.starts_with(second)) return split_host_and_path(url.substr(second.size()));
  return std::nullopt;
}

// user@host:path; whatever stands before the first "@" is left out.
std::optional<std::pair<std::string, std::string>> split_scp_like(std::string_view url) {
  // The first '@' ends the user part and the first ':' after it ends the host, so
  // "git@host:team/app.git" gives ("host", "team/app.git"); text with no '@', or no ':' after it,
  // is not this form.
  const auto at = url.find('@');
  if (at == std::string_view::npos) return std::nullopt;
  const auto colon = url.find(':', at + 1);
  if (colon == std::string_view::npos) return std::nullopt;
  return std::pair{std::string(url.substr(at + 1, colon - at - 1)), std::string(url.substr(colon + 1))};
}

// Substring tests on the lower-cased host, in this order: a host holding "gitlab" is kGitLab even
// if it also holds "bitbucket". codeberg.org must match whole, and every other host falls to
// kGitHub.
GitHostKind host_kind(std::string_view host) {
  const std::string lower = ascii_lowercase(host);
  if (lower.find("gitlab") != std::string::npos) return GitHostKind::kGitLab;
  if (lower.find("bitbucket") != std::string::npos) return GitHostKind::kBitbucket;
  if (lower.find("gitea") != std::string::npos || lower.find("forgejo") != std::string::npos) {
    return GitHostKind::kGitea;
  }
  if (lower == kCodebergHost) return GitHostKind::kGitea;
  return GitHostKind::kGitHub;
}

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// `git branch --show-current` in the repository root; "HEAD" when detached.
Result<std::string> current_branch_for_url(const std::filesystem::path& root) {
  auto run = run_git(root, {"branch", "--show-current"});
  if (!run) return fail("Failed to get branch: " + run.error().text);
  if (!run->succeeded()) {
    std::string error = git_stderr_text(*run);
    if (error.empty()) return fail(std::string("git branch failed"));
    return fail(std::move(error));
  }
  std::string branch = git_stdout_text(*run);
  // `git branch --show-current` prints nothing on a detached HEAD; "HEAD" keeps the address well
  // formed.
  if (branch.empty()) return std::string("HEAD");
  return branch;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> split_host_and_path(std::string_view text) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view authority = text.substr(0, slash);
  // Only the last '@' before the first '/' ends any user and password, so "user:tok@host:22/o/r"
  // gives ("host:22", "o/r"), and an '@' in the path is left alone.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  return std::pair{std::string(authority), std::string(text.substr(slash + 1))};
}

std::optional<RemoteWebBase> detect_git_host_kind(std::string_view remote_url) {
  const std::string_view url = text::trim_white_space(remote_url);
  // The scp-like form is tried last, so URLs with a scheme are never read as user@host:path.
  auto found = split_after_scheme(url, "https://", "http://");
  if (!found) found = split_after_scheme(url, "ssh://", "git://");
  if (!found) found = split_scp_like(url);
  if (!found) return std::nullopt;
  auto& [host, path_text] = *found;
  std::string_view path = path_text;
  while (path.starts_with('/')) path.remove_prefix(1);
  while (path.ends_with('/')) path.remove_suffix(1);
  if (path.ends_with(".git")) path.remove_suffix(4);
  if (host.empty() || path.empty()) return std::nullopt;
  // The base is always https, even when the remote used http, ssh or git.
  return RemoteWebBase{"https://" + host + "/" + std::string(path), host_kind(host)};
}

std::string percent_encode_segment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_unreserved(byte)) {
      encoded += c;
    } else {
      encoded += '%';
      // High nibble first, then low: byte 0xC3 becomes "%C3" and a space becomes "%20".
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0xF];
    }
  }
  return encoded;
}

std::string encode_url_path(std::string_view text) {
  std::string encoded;
  // Each '/' stays and only the pieces between slashes are encoded: "feature/x y" becomes
  // "feature/x%20y", and empty text gives an empty result.
  for (;;) {
    const auto slash = text.find('/');
    encoded += percent_encode_segment(text.substr(0, slash));
    if (slash == std::string_view::npos) break;
    encoded += '/';
    text.remove_prefix(slash + 1);
  }
  return encoded;
}

std::string file_web_url_for_host(const RemoteWebBase& base, std::string_view branch,
                                  std::string_view repository_path) {
  std::string_view middle;
  switch (base.kind) {
    case GitHostKind::kGitHub:
      middle = "/blob/";
      break;
    case GitHostKind::kGitLab:
      middle = "/-/blob/";
      break;
    case GitHostKind::kBitbucket:
      middle = "/src/";
      break;
    case GitHostKind::kGitea:
      middle = "/src/branch/";
      break;
  }
  return base.base + std::string(middle) + encode_url_path(branch) + "/" + encode_url_path(repository_path);
}

// '#' is escaped because fallback_file_locator uses it to separate the remote from branch and
// path, and '%' is escaped so that the escapes themselves can be told apart.
std::string escape_locator_part(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    if (c == ' ') {
      escaped += "%20";
    } else if (c == '#') {
      escaped += "%23";
    } else if (c == '%') {
      escaped += "%25";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string remote_url_without_credentials(std::string_view remote_url) {
  const auto scheme_end = remote_url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(remote_url);
  const std::size_t authority_start = scheme_end + 3;
  // find returns npos when the authority runs to the end of the URL; min clamps that to the URL's
  // size.
  const std::size_t authority_end = std::min(remote_url.find('/', authority_start), remote_url.size());
  const std::string_view authority = remote_url.substr(authority_start, authority_end - authority_start);
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(remote_url);
  return std::string(remote_url.substr(0, authority_start)) + std::string(remote_url.substr(authority_start + at + 1));
}

std::string fallback_file_locator(std::string_view remote_url, std::string_view branch,
                                  std::string_view repository_path) {
  // The remote's text is shown to the user: a token in it must not be.
  return remote_url_without_credentials(text::trim_white_space(remote_url)) + "#" + escape_locator_part(branch) +
         ":" + escape_locator_part(repository_path);
}

std::optional<std::string> github_web_url_from_remote(std::string_view remote_url) {
  const std::string_view url = text::trim_white_space(remote_url);
  const std::string host(kGitHubWebHost);
  // Only these exact beginnings are accepted, including the lower-case host and the "git" user.
  const std::array<std::string, 4> prefixes = {"git@" + host + ":", "https://" + host + "/", "http://" + host + "/",
                                               "ssh://git@" + host + "/"};
  std::optional<std::string_view> part;
  for (const auto& prefix : prefixes) {
    if (url.starts_with(prefix)) {
      part = url.substr(prefix.size());
      break;
    }
  }
  if (!part) {
    // A user name or credentials before the host.
    const std::string marker = "@" + host + "/";
    const auto at = url.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    part = url.substr(at + marker.size());
  }
  if (part->ends_with(".git")) part->remove_suffix(4);
  if (part->find('/') == std::string_view::npos) return std::nullopt;
  return "https://" + host + "/" + std::string(*part);
}

std::optional<std::string> github_web_url(const std::filesystem::path& repository_folder) {
  auto run = run_git_captured_once(repository_folder, {"remote", "get-url", "origin"});
  if (!run || !run->succeeded()) return std::nullopt;
  // Trimming of git's output happens inside github_web_url_from_remote.
  return github_web_url_from_remote(text::utf8_lossy(run->stdout_bytes));
}

Result<std::optional<std::string>> git_file_web_url(const std::filesystem::path& vault,
                                                    const std::filesystem::path& file) {
  auto located = resolve_git_vault_prefix(vault);
  if (!located) return fail(std::move(located.error()));
  if (!*located) return std::optional<std::string>{};
  const GitVaultLocation& location = **located;

  // The file is made relative to location.vault, the folder as the caller gave it, not the
  // canonical root.
  auto relative = paths::vault_relative_path(location.vault, file);
  if (!relative) return fail(std::move(relative.error()));
  // An empty relative path is the vault folder itself, which has no file address.
  if (relative->empty()) return std::optional<std::string>{};
  const std::string repository_path = to_git_pathspec(location, std::filesystem::path(*relative));

  // Remotes and branch are both read at the work-tree root, not in the vault folder.
  auto remotes = list_git_remotes(location.top);
  if (!remotes) return fail(std::move(remotes.error()));
  if (remotes->empty()) return std::optional<std::string>{};
  // chosen points into *remotes, which lives until return; the first remote listed is used unless
  // one is named "origin".
  const GitRemote* chosen = &remotes->front();
  for (const auto& remote : *remotes) {
    if (remote.name == "origin") {
      chosen = &remote;
      break;
    }
  }

  auto branch = current_branch_for_url(location.top);
  if (!branch) return fail(std::move(branch.error()));
  // A remote that detect_git_host_kind cannot read still gets an answer, the plain locator,
  // instead of nothing.
  if (auto base = detect_git_host_kind(chosen->url)) {
    return std::optional<std::string>(file_web_url_for_host(*base, *branch, repository_path));
  }
  return std::optional<std::string>(fallback_file_locator(chosen->url, *branch, repository_path));
}

}  // namespace brelto::git
