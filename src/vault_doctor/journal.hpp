#pragma once
// The repair journal: the doctor's write-ahead record of note repairs, one
// JSON file per repair in `brelto-doctor/journal` under the doctor root.
// A repair writes its entry as planned before the note is touched and as
// committed once the note was replaced; the recovery of the next sweep puts
// back the notes of the entries that are still planned and marks each of
// them restored, so that no entry is ever acted on twice.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace brelto::vault_doctor {

// One repaired run of a single repeated character. `start` and `end` are
// byte offsets into the original UTF-8 text (end exclusive); the whole range
// is replaced by `kept`, the run's character once; `removed` counts the
// characters dropped.
struct Span {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t removed = 0;
  std::string kept;
  std::string reason;

  bool operator==(const Span&) const = default;
};

inline constexpr std::string_view kRunawayEscapeReason = "runaway-escape";

// Where a repair stands. Only planned entries are acted on by the recovery;
// the other three are final.
enum class JournalStage {
  Planned,    // "planned": the note may or may not have been replaced
  Committed,  // "committed": the note holds the repaired text
  Restored,   // "restored": the recovery has dealt with the interrupted repair
  Abandoned,  // "abandoned": the note changed under the repair and was left alone
};

struct Entry {
  std::string id;  // random version-4 UUID, lowercase; also the file stem
  std::string note_path;
  std::string copy_path;  // the quarantine copy of the original
  std::uint64_t original_bytes = 0;
  std::string original_fingerprint;
  std::uint64_t result_bytes = 0;
  std::string result_fingerprint;
  std::vector<Span> spans;  // ascending by start, never overlapping
  JournalStage stage = JournalStage::Planned;
  std::string created_at;  // record-time form, UTC

  bool operator==(const Entry&) const = default;
};

// A planned entry and the file it was read from.
struct JournalFile {
  std::filesystem::path file;
  Entry entry;
};

// `brelto-doctor/journal` under the doctor root, created with its missing
// parents on every call ("Failed to create journal dir {}: {}").
Result<std::filesystem::path> journal_dir(const std::filesystem::path& doctor_root);

// The entry as its journal file holds it: pretty JSON, keys in field order,
// no line break after the closing brace.
std::string encode_journal_entry(const Entry& entry);

// One journal file's text; the reader's message on failure.
Result<Entry> parse_journal_entry(std::string_view text);

// Writes "{id}.json" in the journal folder in place and flushes it; a later
// write of the same entry replaces the earlier form. Returns the file path.
Result<std::filesystem::path> write_journal_entry(const std::filesystem::path& journal_folder, const Entry& entry);

// The planned entries of the journal folder, in listing order. Files that
// do not parse are logged and skipped; entries in any other stage are
// dropped. Fails as a whole when the folder cannot be listed or a ".json"
// file cannot be read as UTF-8 text.
Result<std::vector<JournalFile>> read_repair_journal(const std::filesystem::path& journal_folder);

}  // namespace brelto::vault_doctor
