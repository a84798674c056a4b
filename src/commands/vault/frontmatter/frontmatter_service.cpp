#include "commands/vault/frontmatter/frontmatter_service.hpp"

#include <filesystem>
#include <utility>

#include "note_file/file_edit.hpp"
#include "vault_boundary/boundary.hpp"
#include "vault_changes/vault_changes.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::commands {
namespace {

// The checked path with `.` and `..` taken out, the form in which the
// watcher and the note cache see the note. (Containment was already judged
// on the canonical form.)
std::string marked_form(const std::string& checked) {
  return std::filesystem::path(checked).lexically_normal().string();
}

Result<std::string> edit_one_note(const std::string& path, std::string_view key,
                                  const std::optional<brelto::frontmatter::FrontmatterValue>& value,
                                  const std::optional<std::string>& vault_path) {
  auto vault = vault_boundary::select_note_vault(vault_path, path);
  if (!vault) return fail(std::move(vault).error());
  auto target = vault_boundary::resolve_path_in_active_vault(*vault, path, false);
  if (!target) return target;
  // Recorded before the write: the watcher may see the change first.
  auto& self_writes = vault_watcher::process_self_writes();
  const auto ahead = self_writes.mark_ahead(marked_form(*target));
  auto text = value ? brelto::note_file::set_frontmatter_in_file(*target, key, *value)
                    : brelto::note_file::delete_frontmatter_key_in_file(*target, key);
  if (!text) {
    self_writes.withdraw(ahead);
    return text;
  }
  // An edit may keep the note's size and time: the caches are told.
  vault_changes::mark_vault_paths_changed(vault->root, std::vector<std::string>{marked_form(*target)});
  return text;
}

}  // namespace

Result<std::string> update_frontmatter_value(std::string path, std::string key, brelto::frontmatter::FrontmatterValue value,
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
  if (auto clean = vault_boundary::refuse_nul_paths(paths); !clean) return fail(std::move(clean).error());
  auto vault = vault_boundary::resolve_active_vault(vault_path);
  if (!vault) return fail(std::move(vault).error());
  auto targets = vault_boundary::resolve_paths_in_active_vault(*vault, paths);
  if (!targets) return fail(std::move(targets).error());
  // The notes archived before a failure stay archived, so they are marked
  // whatever the reply.
  std::vector<std::string> archived;
  archived.reserve(targets->size());
  Status outcome;
  auto& self_writes = vault_watcher::process_self_writes();
  for (const std::string& target : *targets) {
    const auto ahead = self_writes.mark_ahead(marked_form(target));
    if (auto edited = brelto::note_file::set_frontmatter_in_file(target, "_archived", brelto::frontmatter::FrontmatterValue{true});
        !edited) {
      self_writes.withdraw(ahead);
      outcome = fail(std::move(edited).error());
      break;
    }
    archived.push_back(marked_form(target));
  }
  vault_changes::mark_vault_paths_changed(vault->root, archived);
  if (!outcome) return fail(std::move(outcome).error());
  return targets->size();
}

}  // namespace brelto::commands
