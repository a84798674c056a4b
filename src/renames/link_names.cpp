/*
 * Derives the names by which wikilinks can refer to a note: a vault-relative key without ".md",
 * and the deduplicated list of a renamed note's old names for the link rewrite.
 */
#include "renames/link_names.hpp"

#include <algorithm>

#include "paths/path_forms.hpp"
#include "paths/path_key.hpp"

namespace brelto::renames {

std::string note_link_key(const std::filesystem::path& path, const std::filesystem::path& vault) {
  auto relative = paths::vault_relative_path(vault, path);
  std::string key = relative ? std::move(*relative) : paths::normalize_path_key(paths::path_to_text(path));
  // Only one ".md" is cut, so "a.md.md" keys as "a.md".
  if (key.ends_with(".md")) key.resize(key.size() - 3);
  return key;
}

std::vector<std::string> link_target_names(std::string_view old_title, std::string_view old_link_key) {
  const std::size_t slash = old_link_key.rfind('/');
  const std::string_view last_segment =
      slash == std::string_view::npos ? old_link_key : old_link_key.substr(slash + 1);
  std::vector<std::string> names;
  // Example: title "plan" and key "projects/plan" give ["plan", "projects/plan"], since the last
  // segment "plan" repeats the title.
  for (const std::string_view name : {old_title, old_link_key, last_segment}) {
    if (name.empty() || std::find(names.begin(), names.end(), name) != names.end()) continue;
    names.emplace_back(name);
  }
  return names;
}

}  // namespace brelto::renames
