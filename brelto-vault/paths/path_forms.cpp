/*
 * Brings paths into one text form: verbatim-prefix stripping comes before home expansion and
 * canonicalisation, and every path leaves as UTF-8 through `path_to_text`.
 */
#include "paths/path_forms.hpp"

#include <optional>
#include <system_error>

#include "app_config/environment.hpp"
#include "text/utf8.hpp"

namespace brelto::paths {
namespace {

bool has_verbatim_prefix(std::string_view path) {
  // Both prefixes are four bytes long, which `strip_verbatim_prefix` relies on when it drops
  // `substr(4)`.
  return path.size() >= 4 && (path.starts_with("\\\\?\\") || path.starts_with("\\??\\"));
}

}  // namespace

std::string strip_verbatim_prefix(std::string_view path) {
  if (!has_verbatim_prefix(path)) return std::string(path);
  std::string_view rest = path.substr(4);
  // For "\\?\UNC\srv\share" the rest is "UNC\srv\share"; dropping "UNC\" and prepending two
  // backslashes gives "\\srv\share".
  if (rest.starts_with("UNC\\")) return "\\\\" + std::string(rest.substr(4));
  return std::string(rest);
}

std::string normalize_user_path(std::string_view path) {
  std::string stripped = strip_verbatim_prefix(path);
  // A stripped prefix only skips this early return; the tilde test below runs on the stripped
  // text, so "\\?\~/x" is expanded too.
  if (stripped == path && !stripped.starts_with('~')) return stripped;
  if (stripped != "~" && !stripped.starts_with("~/")) return stripped;
  const auto& environment = app_config::active_environment();
  // Either an unset `home_dir` callable or an empty result leaves the text unexpanded.
  std::optional<std::filesystem::path> home = environment.home_dir ? environment.home_dir() : std::nullopt;
  if (!home) return stripped;
  if (stripped == "~") return path_to_text(*home);
  // For "~/notes", `substr(2)` gives "notes", which is appended to the home path with the platform
  // separator.
  return path_to_text(*home / stripped.substr(2));
}

std::string canonicalize_path(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(path, ec);
  // When canonicalisation fails, for example for a missing file, the given path is used as it
  // stands, still stripped of its prefix.
  return strip_verbatim_prefix(path_to_text(ec ? path : canonical));
}

std::string verbatim_path_backslashes(std::string_view path) {
  std::string out(path);
  if (!has_verbatim_prefix(path)) return out;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::string path_to_text(const std::filesystem::path& path) { return text::utf8_lossy(path.native()); }

}  // namespace brelto::paths
