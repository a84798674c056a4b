/*
 * Creates a note after settling the vault and the path, then audits the write, reads the note back
 * and builds its entry. The path is marked ahead in the self-write registry before the write and
 * withdrawn on any failure, so only a complete creation stays recorded as the app's own.
 * create_note_in_vault wraps create_note_with_audit and tells the caches about any new file left
 * on disk, even when a later step failed.
 */
#include "commands/vault/note_io/note_create.hpp"

#include <string_view>
#include <system_error>
#include <utility>

#include "base/atomic_file.hpp"
#include "base/text.hpp"
#include "note_file/note_read.hpp"
#include "note_file/note_write.hpp"
#include "platform/durable_file.hpp"
#include "vault/entries/note_entry.hpp"
#include "vault_boundary/boundary.hpp"
#include "vault_changes/vault_changes.hpp"
#include "vault_doctor/audit.hpp"
#include "vault_doctor/paths.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::commands {

namespace fs = std::filesystem;

namespace {

// Both a read failure and bytes that are not valid UTF-8 get the same prefix in the page's error.
Result<std::string> read_back(const fs::path& target) {
  auto bytes = read_file(target);
  if (!bytes) return fail("Failed to read the created note: " + bytes.error().message());
  if (!is_valid_utf8(*bytes)) return fail(std::string("Failed to read the created note: stream did not contain valid UTF-8"));
  return std::move(*bytes);
}

}  // namespace

Result<CreatedNote> create_note_with_audit(const std::optional<fs::path>& doctor_root, const std::string& text,
                                           const fs::path& target, vault_watcher::SelfWriteRegistry& self_writes) {
  // The old content, when readable, goes to the audit; a missing or unreadable file gives nullopt.
  const auto old = platform::read_file(target);
  const auto old_bytes = old ? std::optional<std::string_view>(*old) : std::nullopt;
  // Recorded before the write: the watcher may see the change first.
  const auto ahead = self_writes.mark_ahead(target);
  const Status created = brelto::note_file::create_note_file(target, text);
  // The audit sees every attempt, failed ones too, together with its outcome.
  vault_doctor::audit_editor_write(doctor_root, target, old_bytes, text, created);
  if (!created) {
    self_writes.withdraw(ahead);
    return fail(created.error());
  }

  // A failure from here on leaves the new note on disk, audited but not
  // recorded as the app's own write.
  auto content = read_back(target);
  // Withdrawn even though the file now exists, because the creation is reported as failed.
  if (!content) {
    self_writes.withdraw(ahead);
    return fail(std::move(content).error());
  }
  auto entry = brelto::vault::read_vault_entry(target);
  if (!entry) {
    self_writes.withdraw(ahead);
    return fail(std::move(entry).error());
  }
  return CreatedNote{std::move(*content), std::move(*entry)};
}

Result<CreatedNote> create_note_in_vault(const std::optional<fs::path>& doctor_root, std::string note_path,
                                         std::string text, std::optional<std::string> vault_path,
                                         vault_watcher::SelfWriteRegistry& self_writes) {
  auto vault = vault_boundary::select_note_vault(vault_path, note_path);
  if (!vault) return fail(std::move(vault).error());
  auto target = vault_boundary::resolve_path_in_active_vault(*vault, note_path, true);
  if (!target) return fail(std::move(target).error());
  std::error_code error;
  // Taken before the write so that a file found afterwards can be judged new; an error from
  // symlink_status counts as not existing.
  const bool existed = fs::exists(fs::symlink_status(*target, error));
  auto created = create_note_with_audit(doctor_root, text, *target, self_writes);
  // A failure after the creation leaves the new note on disk.
  if (created || (!existed && fs::exists(fs::symlink_status(*target, error)))) {
    vault_changes::mark_vault_paths_changed(vault->root, std::vector<std::string>{*target});
  }
  return created;
}

Result<CreatedNote> create_note_in_vault(std::string note_path, std::string text,
                                         std::optional<std::string> vault_path) {
  return create_note_in_vault(vault_doctor::doctor_data_root(), std::move(note_path), std::move(text),
                              std::move(vault_path), vault_watcher::process_self_writes());
}

}  // namespace brelto::commands
