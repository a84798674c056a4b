/*
 * Writes one note for the editor. save_note_content settles the vault and resolves the target,
 * allowing a note that does not exist yet, then hands it to write_note_guarded. That function
 * reads the old bytes for the audit, marks the path in the self-write registry before writing,
 * saves through the stamped save, and takes the mark back if the save fails. Only a successful
 * save is reported to vault_changes, under the vault root.
 */
#include "commands/vault/note_io/note_save.hpp"

#include <utility>

#include "note_file/modified_stamp.hpp"
#include "platform/durable_file.hpp"
#include "vault_boundary/boundary.hpp"
#include "vault_changes/vault_changes.hpp"
#include "vault_doctor/audit.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::commands {

Status write_note_guarded(const std::optional<std::filesystem::path>& doctor_root, const std::filesystem::path& note_path,
                          std::string_view text, vault_watcher::SelfWriteRegistry& self_writes) {
  const auto old = platform::read_file(note_path);
  // A missing or unreadable file gives the audit no old bytes, so it sees the write as a new note.
  const auto old_bytes = old ? std::optional<std::string_view>(*old) : std::nullopt;
  // Recorded before the write: the watcher may see the change first.
  const auto ahead = self_writes.mark_ahead(note_path);
  auto saved = note_file::save_note_stamped(note_path, text);
  vault_doctor::audit_editor_write(doctor_root, note_path, old_bytes, text, saved);
  // Withdrawing the mark on failure keeps the registry limited to writes that really happened.
  if (!saved) self_writes.withdraw(ahead);
  return saved;
}

Status save_note_content(const std::optional<std::filesystem::path>& doctor_root, const std::string& path,
                         const std::string& content, const std::optional<std::string>& vault_path,
                         vault_watcher::SelfWriteRegistry& self_writes) {
  auto vault = vault_boundary::select_note_vault(vault_path, path);
  if (!vault) return fail(std::move(vault).error());
  auto target = vault_boundary::resolve_path_in_active_vault(*vault, path, true);
  if (!target) return fail(std::move(target).error());
  Status saved = write_note_guarded(doctor_root, *target, content, self_writes);
  // A failed save reports no changed path, so listeners see nothing for a write that did not land.
  if (saved) vault_changes::mark_vault_paths_changed(vault->root, std::vector<std::string>{*target});
  return saved;
}

}  // namespace brelto::commands
