#pragma once
// The quarantine: before the doctor rewrites a note it keeps the note's
// original bytes outside the vault, in
// `brelto-doctor/quarantine/{fingerprint}/{stamp}.orig.md`, with a manifest
// "{stamp}.json" beside it. The recovery of interrupted repairs writes such
// a copy back into its note. Nothing here is ever deleted.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "vault_doctor/journal.hpp"

namespace brelto::vault_doctor {

struct QuarantineManifest {
  std::string note_path;
  std::string copy_path;
  std::string manifest_path;
  std::uint64_t bytes = 0;
  std::string fingerprint;  // of the original; also the folder's name
  std::vector<Span> detected;
  std::string created_at;  // record-time form, taken after the copy was written
};

// The doctor's clock, replaceable in tests.
using DoctorClock = std::function<std::chrono::system_clock::time_point()>;

// The clock's time, or the system's when no clock is set.
inline std::chrono::system_clock::time_point now(const DoctorClock& clock) {
  return clock ? clock() : std::chrono::system_clock::now();
}

// doctor root / brelto-doctor / quarantine / the first 16 bytes of `key`.
// Only builds the path.
std::filesystem::path quarantine_dir(const std::filesystem::path& doctor_root, std::string_view key);

// Keeps `original` as a new copy with its manifest and returns the manifest.
// The stamp is the copy stamp of the clock, with "-{n}" from the second
// attempt on; a stamp is taken when its copy or its manifest exists, and
// the copy is created exclusively, so two quarantines never share a name.
Result<QuarantineManifest> quarantine_note(const std::filesystem::path& doctor_root,
                                           const std::filesystem::path& note_path, std::string_view original,
                                           const std::vector<Span>& spans, const DoctorClock& clock = {});

}  // namespace brelto::vault_doctor
