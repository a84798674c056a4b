/*
 * Finds where a new default vault goes. The home folder comes from the active environment. The
 * configuration home is XDG_CONFIG_HOME when it is absolute, else home/.config, and
 * XDG_DOCUMENTS_DIR is read from user-dirs.dirs there. default_vault_path appends "Getting
 * Started" to that Documents folder, or to home/Documents when none is found.
 */
#include "vault_boundary/default_vault_path.hpp"

#include <fstream>
#include <string>
#include <string_view>

#include "app_config/environment.hpp"

namespace brelto::vault_boundary {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDocumentsKey = "XDG_DOCUMENTS_DIR";

std::optional<fs::path> config_home(const std::optional<fs::path>& home) {
  const auto& environment = app_config::active_environment();
  if (environment.variable) {
    // A relative value is ignored, and the home-based fallback is used instead.
    if (auto value = environment.variable("XDG_CONFIG_HOME"); value && fs::path(*value).is_absolute()) {
      return fs::path(*value);
    }
  }
  if (!home) return std::nullopt;
  return *home / ".config";
}

// One value of user-dirs.dirs: "$HOME/rel" or "/abs", in double quotes,
// with backslash escapes. Anything else is not a folder.
std::optional<fs::path> parse_dir_value(std::string_view value, const std::optional<fs::path>& home) {
  if (value.size() < 2 || value.front() != '"') return std::nullopt;
  std::string text;
  std::size_t i = 1;
  for (; i < value.size() && value[i] != '"'; ++i) {
    // A backslash makes the next byte literal, so \" keeps a quote inside; a lone trailing
    // backslash is kept as it is.
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    text.push_back(value[i]);
  }
  // No closing quote was found. Anything after a closing quote is ignored.
  if (i == value.size()) return std::nullopt;
  if (text.starts_with("$HOME")) {
    const std::string_view rest = std::string_view(text).substr(5);
    // Example: "$HOME/Docs" gives home/Docs, "$HOME" or "$HOME/" gives home itself, and "$HOMEX"
    // is refused.
    if (!home || (!rest.empty() && rest.front() != '/')) return std::nullopt;
    const std::size_t start = rest.find_first_not_of('/');
    return start == std::string_view::npos ? *home : *home / std::string(rest.substr(start));
  }
  if (!text.starts_with('/')) return std::nullopt;
  return fs::path(text);
}

}  // namespace

// The same home folder that `~` expands to, so the two always agree.
std::optional<fs::path> profile_known_folder() {
  const auto& environment = app_config::active_environment();
  std::optional<fs::path> home = environment.home_dir ? environment.home_dir() : std::nullopt;
  if (!home || home->empty()) return std::nullopt;
  return home;
}

std::optional<fs::path> documents_known_folder() {
  const std::optional<fs::path> home = profile_known_folder();
  const std::optional<fs::path> config = config_home(home);
  if (!config) return std::nullopt;
  // A missing or unreadable file leaves the stream failed, so the loop reads no line and the
  // result is none.
  std::ifstream in(*config / "user-dirs.dirs");
  std::optional<fs::path> found;
  for (std::string line; std::getline(in, line);) {
    std::string_view rest(line);
    const std::size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) continue;
    rest.remove_prefix(start);
    if (!rest.starts_with(kDocumentsKey)) continue;
    rest.remove_prefix(kDocumentsKey.size());
    // Keys such as XDG_DOCUMENTS_DIR_X, or the key followed by a space before '=', fail here and
    // are skipped.
    if (!rest.starts_with('=')) continue;
    // The last assignment wins, as when the file is sourced by a shell.
    if (auto folder = parse_dir_value(rest.substr(1), home)) found = std::move(folder);
  }
  return found;
}

Result<fs::path> default_vault_path() {
  if (auto documents = documents_known_folder()) return *documents / "Getting Started";
  if (auto home = profile_known_folder()) return *home / "Documents" / "Getting Started";
  return fail(std::string(kNoDocumentsDirectory));
}

}  // namespace brelto::vault_boundary
