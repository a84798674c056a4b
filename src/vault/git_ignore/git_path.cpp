/*
 * Turns vault and file paths into Git paths. path_below strips a leading base by comparing path
 * parts, and normalize_git_path fixes separators and ends. git_relative_path first tries the paths
 * as given and only then their canonical forms.
 */
#include "vault/git_ignore/git_path.hpp"

#include <vector>

#include "paths/path_forms.hpp"
#include "paths/path_text.hpp"

namespace brelto::vault {
namespace {

namespace fs = std::filesystem;

// Empty parts, which a trailing separator produces, are dropped. A "." is kept only as the first
// part.
std::vector<fs::path> named_parts(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const auto& part : path) {
    if (part.empty() || (part == "." && !parts.empty())) continue;
    parts.push_back(part);
  }
  return parts;
}

std::optional<std::string> relative_git_path(const fs::path& vault, const fs::path& file) {
  auto rest = path_below(vault, file);
  if (!rest) return std::nullopt;
  std::string git_path = normalize_git_path(paths::path_to_text(*rest));
  // An empty Git path, as for the vault folder itself, is refused.
  if (git_path.empty()) return std::nullopt;
  return git_path;
}

}  // namespace

std::string normalize_git_path(std::string_view path) {
  std::string text(path);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  std::string_view rest = text;
  while (rest.starts_with("./")) rest.remove_prefix(2);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  return std::string(rest);
}

std::optional<fs::path> path_below(const fs::path& base, const fs::path& path) {
  const auto base_parts = named_parts(base);
  const auto parts = named_parts(path);
  // For example, base "/v" and path "/v/a/b": the parts "/" and "v" match the first two of "/",
  // "v", "a", "b", which leaves "a/b".
  if (base_parts.size() > parts.size()) return std::nullopt;
  for (std::size_t i = 0; i < base_parts.size(); ++i) {
    if (base_parts[i] != parts[i]) return std::nullopt;
  }
  fs::path rest;
  for (std::size_t i = base_parts.size(); i < parts.size(); ++i) rest /= parts[i];
  return rest;
}

std::optional<std::string> git_relative_path(const fs::path& vault, const fs::path& file) {
  // The text-only try comes first because it touches no file system; canonical resolution runs
  // only when that try gives nothing.
  if (auto direct = relative_git_path(vault, file)) return direct;
  std::error_code ec;
  fs::path canonical_vault = fs::canonical(vault, ec);
  if (ec) return std::nullopt;
  fs::path canonical_file = fs::canonical(file, ec);
  if (ec) return std::nullopt;
  return relative_git_path(canonical_vault, canonical_file);
}

}  // namespace brelto::vault
