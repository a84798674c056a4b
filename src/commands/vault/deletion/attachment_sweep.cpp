/*
 * Ties note removal to the attachment sweep in a fixed order: candidates are collected from the
 * notes while they still exist, then the notes are removed, then only those candidates are swept.
 */
#include "commands/vault/deletion/attachment_sweep.hpp"

#include <filesystem>

#include "commands/vault/deletion/note_trash.hpp"

namespace brelto::commands {

Result<AttachmentSweepOutcome> delete_note_with_attachment_sweep(std::string_view vault_root,
                                                                 std::string_view note_path) {
  const std::filesystem::path root(vault_root);
  const std::filesystem::path note(note_path);
  // Collecting first matters: once the note file is gone, its references could no longer be read.
  const std::vector<std::string> candidates = attachments::collect_sweep_candidates(root, {note});
  auto deleted = trash_note_file(note);
  if (!deleted) return fail(std::move(deleted).error());
  return attachments::sweep_candidate_attachments(root, candidates);
}

Result<BatchSweepResult> batch_delete_notes_with_attachment_sweep(std::string_view vault_root,
                                                                  const std::vector<std::string>& note_paths) {
  const std::filesystem::path root(vault_root);
  const std::vector<std::string> candidates =
      attachments::collect_sweep_candidates(root, std::vector<std::filesystem::path>(note_paths.begin(), note_paths.end()));
  BatchSweepResult result;
  // Batch removal cannot fail as a whole, so a sweep failure is the only error here, and then the
  // list of removed notes is not returned.
  result.deleted_notes = trash_note_files(note_paths);
  auto swept = attachments::sweep_candidate_attachments(root, candidates);
  if (!swept) return fail(std::move(swept).error());
  result.attachments = *swept;
  return result;
}

}  // namespace brelto::commands
