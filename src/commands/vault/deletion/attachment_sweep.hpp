#pragma once
// Note deletion with the attachment sweep: the attachments that only the
// deleted notes referenced go with them. The notes are read for their
// references before they are removed; the vault's remaining notes are read
// afterwards, and only when there is a candidate.

#include <string>
#include <string_view>
#include <vector>

#include "attachments/attachment_cleanup.hpp"
#include "base/result.hpp"

namespace brelto::commands {

using AttachmentSweepOutcome = attachments::AttachmentSweepOutcome;

// Deletes the note at `note_path` (a checked path inside the vault at
// `vault_root`) with trash_note_file, then sweeps its attachments. The
// note's error is returned as is, and then no attachment is touched. After
// the note is gone, the error of the attachment deletion as a whole.
Result<AttachmentSweepOutcome> delete_note_with_attachment_sweep(std::string_view vault_root,
                                                                 std::string_view note_path);

// What a batch deletion with the sweep did.
struct BatchSweepResult {
  // The notes trash_note_files removed, in request order: a path that was
  // skipped or could not go is not among them, nor is a repeat.
  std::vector<std::string> deleted_notes;
  AttachmentSweepOutcome attachments;
};

// The same for a list of checked note paths, deleted with trash_note_files
// (so one note that cannot go does not stop the others, and goes on
// protecting its attachments).
Result<BatchSweepResult> batch_delete_notes_with_attachment_sweep(std::string_view vault_root,
                                                                  const std::vector<std::string>& note_paths);

}  // namespace brelto::commands
