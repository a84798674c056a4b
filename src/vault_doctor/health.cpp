/*
 * Reads a note once and takes its size, fingerprint and run metrics from that one buffer, so all
 * three describe the same reading.
 */
#include "vault_doctor/health.hpp"

#include <fmt/core.h>

#include "paths/path_forms.hpp"
#include "platform/durable_file.hpp"
#include "text/utf8.hpp"
#include "vault_doctor/fingerprint.hpp"

namespace brelto::vault_doctor {

Result<NoteHealthSnapshot> measure_note_health(const std::filesystem::path& path) {
  auto bytes = platform::read_file(path);
  if (!bytes) return fail(fmt::format("Failed to read {}: {}", paths::path_to_text(path), bytes.error()));
  NoteHealthSnapshot snapshot;
  snapshot.bytes = bytes->size();
  snapshot.fingerprint = content_fingerprint_text(*bytes);
  // The lossy decode lets ill-formed bytes count in the metrics rather than fail the measurement.
  snapshot.health = note_file::measure_text_runs(text::utf8_lossy(*bytes));
  return snapshot;
}

}  // namespace brelto::vault_doctor
