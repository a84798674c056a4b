/*
 * Builds comparison keys for absolute paths and trimmed relative paths. `vault_relative_path` uses
 * both: vault and file are keyed alike, the file key must start with the vault key plus a slash,
 * and the remainder is trimmed of slashes.
 */
#include "paths/path_key.hpp"

#include "paths/path_forms.hpp"

namespace brelto::paths {

std::string normalize_path_key(std::string_view path) {
  std::string key(path);
  for (char& c : key) {
    if (c == '\\') c = '/';
  }
  if (key == "/private/tmp") {
    key = "/tmp";
  } else if (key.starts_with("/private/tmp/")) {
    // 13 is the length of "/private/tmp/", so "/private/tmp/a" becomes "/tmp/a", while
    // "/private/tmpx" is left alone.
    key.replace(0, 13, "/tmp/");
  }
  const bool rooted = key.starts_with('/');
  while (!key.empty() && key.back() == '/') key.pop_back();
  // Trimming "/" or "///" empties the key, and the rooted flag restores it to "/".
  if (key.empty() && rooted) key = "/";
  return key;
}

std::string normalize_relative_path(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  const auto first = out.find_first_not_of('/');
  if (first == std::string::npos) return {};
  const auto last = out.find_last_not_of('/');
  return out.substr(first, last - first + 1);
}

Result<std::string> vault_relative_path(const std::filesystem::path& vault, const std::filesystem::path& file) {
  const std::string vault_key = normalize_path_key(path_to_text(vault));
  const std::string file_key = normalize_path_key(path_to_text(file));
  // Equal keys mean the file is the vault folder itself, which gives the empty relative path.
  if (vault_key == file_key) return std::string();
  // The root key already ends in its slash.
  const std::string prefix = vault_key.ends_with('/') ? vault_key : vault_key + "/";
  if (!file_key.starts_with(prefix)) {
    return fail("File " + path_to_text(file) + " is not inside vault " + path_to_text(vault));
  }
  // Leftover leading slashes are stripped here: file "/v//a" under vault "/v" leaves "/a", which
  // becomes "a".
  return normalize_relative_path(std::string_view(file_key).substr(prefix.size()));
}

}  // namespace brelto::paths
