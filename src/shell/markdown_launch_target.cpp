/*
 * Decides whether a launched Markdown path is a note of the active vault. Both the file and the
 * vault root are resolved to canonical paths, and the file must lie inside the root. Any check
 * that fails turns the path into an "external" target.
 */
#include "shell/markdown_launch_target.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "base/path_compare.hpp"
#include "base/text.hpp"
#include "paths/path_forms.hpp"
#include "paths/path_key.hpp"

namespace brelto::shell {

namespace {

namespace fs = std::filesystem;

bool ends_in_md(std::string_view text) {
  return text.size() >= 3 && equals_ascii_case_insensitive(text.substr(text.size() - 3), ".md");
}

// Whether `inside` is `folder` or lies below it, whole components compared.
bool lies_within(const fs::path& folder, const fs::path& inside) {
  auto f = folder.begin();
  auto i = inside.begin();
  for (; f != folder.end(); ++f, ++i) {
    // Without this skip, a root written as "/v/" would need an empty component in the file path
    // that is never there.
    if (f->empty()) continue;  // the empty last component of a trailing slash
    // Names are compared whole, so "/vault2/x.md" does not lie inside "/vault". A path equal to
    // the folder does count as inside.
    if (i == inside.end() || *f != *i) return false;
  }
  return true;
}

std::optional<MarkdownLaunchTarget> vault_note(std::string_view path, const std::string& vault_root) {
  const std::string normalized = paths::normalize_user_path(path);
  const fs::path file(normalized);
  // The path is checked only after normalize_user_path; a path that is still relative is treated
  // as external.
  if (!file.is_absolute()) return std::nullopt;
  // Only ".md" is a note here; ".markdown" opens as a document.
  const std::string extension = file.extension().string();
  if (!equals_ascii_case_insensitive(extension, ".md")) return std::nullopt;
  std::error_code error;
  const fs::path canonical_file = fs::canonical(file, error);
  // canonical needs the file to exist, and it resolves links before the containment check.
  if (error) return std::nullopt;
  const fs::path canonical_vault = fs::canonical(fs::path(vault_root), error);
  if (error) return std::nullopt;
  if (!lies_within(canonical_vault, canonical_file)) return std::nullopt;
  struct stat info {};
  if (::stat(canonical_file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  auto relative = paths::vault_relative_path(canonical_vault, canonical_file);
  // A relative path of only ".md" has no note name left after the suffix is cut, so it is
  // rejected.
  if (!relative || relative->size() <= 3 || !ends_in_md(*relative)) return std::nullopt;
  // The original path and root are returned unchanged; a relative "dir/Note.md" becomes note path
  // "dir/Note".
  return MarkdownLaunchTarget{"vaultNote", std::string(path), vault_root, relative->substr(0, relative->size() - 3)};
}

}  // namespace

// With no vault root the path goes straight to "external".
MarkdownLaunchTarget markdown_launch_target(std::string_view path, const std::optional<std::string>& vault_root) {
  if (vault_root) {
    if (auto note = vault_note(path, *vault_root)) return *note;
  }
  return MarkdownLaunchTarget{"external", std::string(path)};
}

}  // namespace brelto::shell
