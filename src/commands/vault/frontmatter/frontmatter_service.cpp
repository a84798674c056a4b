#include "commands/vault/frontmatter/frontmatter_service.hpp"

#include <filesystem>
#include <utility>

#include "commands/vault/boundary/boundary.hpp"
#include "frontmatter/file_edit.hpp"
#include "paths/path_forms.hpp"
#include "vault/cache/dirty_paths.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::commands::vault {
namespace {

// The checked path with `.` and `..` taken out, the form in which the
// watcher and the note cache see the note. (Containment was already judged
// on the canonical form.)
std::string marked_form(const std::string& checked) {
  return std::filesystem::path(checked).lexically_normal().string();
}

// The vault and the checked path of the one note an edit works on.
Result<std::string> checked_note_path(const std::optional<std::string>& vault_path, const std::string& path) {
  auto vault = select_note_vault(vault_path, path, VaultAccess::Write);
  if (!vault) return fail(std::move(vault).error());
  return resolve_path_in_active_vault(*vault, path, false);
}

// Only a vault the page named is marked: without one, the vault found from
// the note path is not told to rescan. The checked paths are handed over
// (they are spelled on top of the vault folder), so a relative path from the
// page marks its note as well.
void mark_notes_for_cache(const std::optional<std::string>& vault_path, const std::vector<std::string>& notes) {
  if (!vault_path || is_blank(*vault_path)) return;
  vault_cache::mark_cache_paths_dirty(brelto::vault::normalize_user_path(*vault_path), notes);
}

Result<std::string> edit_one_note(const std::string& path, std::string_view key,
                                  const std::optional<brelto::vault::FrontmatterValue>& value,
                                  const std::optional<std::string>& vault_path) {
  auto target = checked_note_path(vault_path, path);
  if (!target) return target;
  auto text = value ? brelto::vault::set_frontmatter_in_file(*target, key, *value)
                    : brelto::vault::delete_frontmatter_key_in_file(*target, key);
  if (!text) return text;
  vault_watcher::mark_self_write(marked_form(*target));
  mark_notes_for_cache(vault_path, {marked_form(*target)});
  return text;
}

}  // namespace

Result<std::string> update_frontmatter_value(std::string path, std::string key, brelto::vault::FrontmatterValue value,
                                             std::optional<std::string> vault_path) {
  return edit_one_note(path, key, value, vault_path);
}

Result<std::string> delete_frontmatter_property(std::string path, std::string key,
                                                std::optional<std::string> vault_path) {
  return edit_one_note(path, key, std::nullopt, vault_path);
}

Result<std::size_t> batch_archive_notes(std::vector<std::string> paths, std::optional<std::string> vault_path) {
  // The vault comes from `vaultPath` or is the active one; it is never
  // looked up from the note paths.
  auto vault = resolve_active_vault(vault_path, VaultAccess::Write);
  if (!vault) return fail(std::move(vault).error());
  auto targets = resolve_paths_in_active_vault(*vault, paths);
  if (!targets) return fail(std::move(targets).error());
  for (const std::string& target : *targets) {
    if (auto archived = brelto::vault::set_frontmatter_in_file(target, "_archived", brelto::vault::FrontmatterValue{true});
        !archived) {
      return fail(std::move(archived).error());
    }
    vault_watcher::mark_self_write(marked_form(target));
  }
  std::vector<std::string> marked;
  marked.reserve(targets->size());
  for (const std::string& target : *targets) marked.push_back(marked_form(target));
  mark_notes_for_cache(vault_path, marked);
  return targets->size();
}

}  // namespace brelto::commands::vault
