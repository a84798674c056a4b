#include "commands/vault/deletion/attachment_sweep.hpp"

#include "commands/vault/deletion/note_trash.hpp"

namespace brelto::commands {

// No sweep yet: the notes are deleted and no attachment is a candidate.

Result<AttachmentSweepOutcome> delete_note_with_attachment_sweep(std::string_view /*vault_root*/,
                                                                 std::string_view note_path) {
  auto deleted = trash_note_file(std::string(note_path));
  if (!deleted) return fail(std::move(deleted).error());
  return AttachmentSweepOutcome{};
}

Result<BatchSweepResult> batch_delete_notes_with_attachment_sweep(std::string_view /*vault_root*/,
                                                                  const std::vector<std::string>& note_paths) {
  return BatchSweepResult{trash_note_files(note_paths), AttachmentSweepOutcome{}};
}

}  // namespace brelto::commands
