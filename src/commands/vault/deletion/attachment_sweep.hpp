#pragma once
// Note deletion with the attachment sweep: the attachments that only the
// deleted notes referenced go with them. The sweep itself is not built
// yet; until it is, these delete the notes and report that no attachment
// was looked at. Only attachment_sweep.cpp changes when it lands.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace brelto::commands {

// What became of the candidate attachments of the deleted notes.
struct AttachmentSweepOutcome {
  // Removed by the sweep, or already gone.
  std::uint64_t deleted = 0;
  // Refused because a note still references them.
  std::uint64_t kept = 0;
  // Their removal failed.
  std::uint64_t failed = 0;
  // Every candidate, when the vault's notes could not be read to check
  // references; nothing is removed then and the other counts are 0.
  std::uint64_t stranded = 0;
  bool operator==(const AttachmentSweepOutcome&) const = default;
};

// Deletes the note at `note_path` (a checked path inside the vault at
// `vault_root`) with trash_note_file, then sweeps its attachments. The
// note's error is returned as is, and then no attachment is touched.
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
// (so one note that cannot go does not stop the others).
Result<BatchSweepResult> batch_delete_notes_with_attachment_sweep(std::string_view vault_root,
                                                                  const std::vector<std::string>& note_paths);

}  // namespace brelto::commands
