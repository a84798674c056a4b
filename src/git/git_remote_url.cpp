#include "git/git_remote_url.hpp"

#include <array>
#include <optional>

#include "base/text.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace brelto::git {
namespace {

constexpr std::array<std::string_view, 3> kRepositoryUrlSchemes{"https://", "http://", "ssh://"};

// Control characters, the space and every other White_Space character: git
// would cut the URL there or the terminal would hide them. Ill-formed bytes
// count too.
bool repo_url_holds_blank_or_control(std::string_view url) {
  std::size_t at = 0;
  while (at < url.size()) {
    const std::optional<char32_t> c = text::next_code_point(url, at);
    if (!c || *c <= 0x20 || (*c >= 0x7F && *c <= 0x9F) || text::is_white_space(*c)) return true;
  }
  return false;
}

// What follows the scheme when `url` begins with it (letters in any case).
std::optional<std::string_view> repo_url_after_scheme(std::string_view url, std::string_view scheme) {
  if (url.size() < scheme.size() || !equals_ascii_case_insensitive(url.substr(0, scheme.size()), scheme)) {
    return std::nullopt;
  }
  return url.substr(scheme.size());
}

// The host of a host part ("host", "host:port"): up to its first ':'.
bool repo_url_host_is_usable(std::string_view host_part) {
  const std::string_view host = host_part.substr(0, host_part.find(':'));
  return !host.empty() && !host_part.starts_with('-');
}

struct RepoUrlAuthority {
  std::string_view userinfo;  // before the last '@'; empty without one
  std::string_view host_part;
  std::string_view path;  // after the first '/'
};

// The authority and path of what follows a scheme; nothing without a '/'.
std::optional<RepoUrlAuthority> repo_url_split_authority(std::string_view rest) {
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view authority = rest.substr(0, slash);
  RepoUrlAuthority parts{{}, authority, rest.substr(slash + 1)};
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    parts.userinfo = authority.substr(0, at);
    parts.host_part = authority.substr(at + 1);
  }
  return parts;
}

bool repo_url_scheme_form_ok(std::string_view rest) {
  const auto parts = repo_url_split_authority(rest);
  return parts && !parts->path.empty() && repo_url_host_is_usable(parts->host_part);
}

bool repo_url_scp_form_ok(std::string_view rest) {
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view host = rest.substr(0, colon);
  if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  return !host.empty() && !host.starts_with('-') && colon + 1 < rest.size();
}

}  // namespace

bool repository_url_has_password(std::string_view url) {
  for (const std::string_view scheme : kRepositoryUrlSchemes) {
    const auto rest = repo_url_after_scheme(url, scheme);
    if (!rest) continue;
    // Without a '/' the authority runs to the end.
    const std::string_view authority = rest->substr(0, rest->find('/'));
    const auto at = authority.rfind('@');
    return at != std::string_view::npos && authority.substr(0, at).find(':') != std::string_view::npos;
  }
  return false;
}

Result<std::string> validate_repository_url(std::string_view url) {
  const std::string_view trimmed = text::trim_white_space(url);
  if (trimmed.empty()) return fail(std::string(kEmptyRepositoryUrlMessage));
  if (trimmed.starts_with('-')) return fail(std::string(kRepositoryUrlDashMessage));
  if (repo_url_holds_blank_or_control(trimmed)) return fail(std::string(kRepositoryUrlFormMessage));
  for (const std::string_view scheme : kRepositoryUrlSchemes) {
    const auto rest = repo_url_after_scheme(trimmed, scheme);
    if (!rest || !repo_url_scheme_form_ok(*rest)) continue;
    if (repository_url_has_password(trimmed)) return fail(std::string(kRepositoryUrlPasswordMessage));
    return std::string(trimmed);
  }
  if (trimmed.starts_with("git@") && repo_url_scp_form_ok(trimmed.substr(4))) return std::string(trimmed);
  return fail(std::string(kRepositoryUrlFormMessage));
}

}  // namespace brelto::git
