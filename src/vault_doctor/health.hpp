#pragma once
// The doctor's view of one note, for `note_health_snapshot`: its size and
// fingerprint as stored and the run metrics that call a text pathological.
// Reading only; the note is never written.

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "note_file/tripwire.hpp"

namespace brelto::vault_doctor {

struct NoteHealthSnapshot {
  std::uint64_t bytes = 0;  // of the file
  std::string fingerprint;  // of the raw bytes
  // Of the bytes read as UTF-8, each ill-formed sequence taken as U+FFFD.
  note_file::TextRunMetrics health;
};

// "Failed to read {}: {}" when the file cannot be read.
Result<NoteHealthSnapshot> measure_note_health(const std::filesystem::path& path);

}  // namespace brelto::vault_doctor
