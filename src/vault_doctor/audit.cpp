/*
 * Records note writes for the doctor. An accepted write is measured, and only when its text looks
 * pathological or grew past the limit does it become one JSON line in the day file. A tripwire
 * refusal always gets a copy of the refused text kept under a new name, plus a line.
 * `audit_editor_write` picks between the two from the write's outcome, and `entry_for` fills the
 * fields both verdicts share. The day file is opened in append mode for each line, and refused
 * copies are only created under names not yet taken, so no earlier record is overwritten. Failures
 * are logged under the audit target and end in an empty result.
 */
#include "vault_doctor/audit.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <system_error>

#include <fmt/core.h>

#include "base/atomic_file.hpp"
#include "json/record.hpp"
#include "log/log.hpp"
#include "note_file/tripwire.hpp"
#include "paths/path_forms.hpp"
#include "paths/path_text.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"
#include "vault_doctor/audit_entry.hpp"
#include "vault_doctor/audit_entry_record.hpp"
#include "vault_doctor/durable.hpp"
#include "vault_doctor/fingerprint.hpp"
#include "vault_doctor/log_targets.hpp"
#include "vault_doctor/paths.hpp"
#include "vault_doctor/runaway.hpp"
#include "vault_doctor/time_forms.hpp"

namespace brelto::vault_doctor {

namespace {

// Names tried for one refused copy: the bare stamp, then the stamp followed by "-1" up to "-999".
constexpr int kRefusedNameAttempts = 1000;

// The tests of an accepted write that make it worth an entry.


std::optional<std::string> fingerprint_of(std::optional<std::string_view> bytes) {
  // Absent bytes give no fingerprint, which the record writes as null.
  if (!bytes) return std::nullopt;
  return content_fingerprint_text(*bytes);
}

// Absent bytes count as 0, so a first write of a note is measured as growth from nothing.
std::uint64_t size_of(std::optional<std::string_view> bytes) { return bytes ? bytes->size() : 0; }

bool worth_an_entry(const note_file::TextRunMetrics& health, std::uint64_t old_size, std::uint64_t new_size) {
  // Both sizes are made signed before subtracting, so a note that shrinks gives a negative growth
  // rather than a huge unsigned one. Example: old 10 bytes and new 70,000 give 69,990, which is
  // above 65,535, so the write is audited even when its text is healthy.
  const auto growth = static_cast<std::int64_t>(new_size) - static_cast<std::int64_t>(old_size);
  return is_pathological(health) || growth > kAuditGrowthLimit;
}

// The fields every audit line carries, whatever its verdict.
AuditEntry entry_for(const std::filesystem::path& note_path, std::string_view verdict, std::string_view origin,
                     std::optional<std::string_view> old_bytes, std::string_view new_text,
                     const note_file::TextRunMetrics& health) {
  AuditEntry entry;
  entry.at = record_time_text(std::chrono::system_clock::now());
  entry.origin = origin;
  entry.path = paths::path_to_text(note_path);
  entry.verdict = verdict;
  // `bytes_before` stays 0 without old bytes; `fingerprint_after` is left to the caller, since
  // only the allow verdict fills it.
  entry.bytes_before = size_of(old_bytes);
  entry.bytes_after = new_text.size();
  entry.fingerprint_before = fingerprint_of(old_bytes);
  entry.longest_run = health.longest_run;
  entry.runaway_escape_run = health.runaway_escape_run;
  return entry;
}

int append_line(const std::filesystem::path& file, std::string_view line, bool& opened) {
  // O_APPEND puts each line at the file's current end; O_CREAT lets the first line of a day create
  // its file, with mode 0666 narrowed by the process umask.
  FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  // errno is read right after the failed open, before another call can change it; `opened` stays
  // false so the caller reports the open as the failing step.
  if (!fd.is_open()) return errno;
  opened = true;
  // Zero on success, otherwise the error code of the failed write, which the caller reports as a
  // failed append.
  return write_all(fd.get(), line);
}

}  // namespace

// Matching is by prefix only: any error text that starts with the tripwire marker counts as a
// refusal.
bool is_tripwire_refusal(std::string_view error) { return error.starts_with(note_file::kTripwireMarker); }

std::string refused_copy_stem(const std::filesystem::path& note_path) {
  // A path with no file name part gets the fixed stem "note".
  const auto name = paths::path_file_name(note_path);
  if (!name) return "note";
  std::string_view stem = *name;
  // Only the last extension is dropped, and a leading dot is not an extension: "a.tar.md" gives
  // "a.tar", ".hidden" stays whole, and ".." is left as it is.
  if (const auto dot = stem.rfind('.'); dot != std::string_view::npos && dot != 0 && stem != "..") {
    stem = stem.substr(0, dot);
  }
  std::string out;
  out.reserve(stem.size());
  // The stem is walked one UTF-8 character at a time. An allowed character is copied whole, with
  // all its bytes, and any other becomes a single "_" whatever its byte length. Example: "My
  // note!.md" gives "My_note_".
  for (std::size_t at = 0; at < stem.size();) {
    std::size_t length = 0;
    const char32_t c = text::decode_utf8_at(stem, at, length);
    if (c == U'_' || c == U'-' || text::is_alphanumeric(c)) {
      out.append(stem.substr(at, length));
    } else {
      out += '_';
    }
    at += length;
  }
  return out;
}

void audit_editor_write(const std::optional<std::filesystem::path>& doctor_root, const std::filesystem::path& note_path,
                        std::optional<std::string_view> old_bytes, std::string_view text, const Status& outcome) {
  // Without a doctor root the audit is off, and the write passes untouched.
  if (!doctor_root) return;
  // Whatever happens to the audit, the write's outcome stands.
  try {
    if (outcome) {
      audit_allowed_write(*doctor_root, note_path, old_bytes, text, kOriginEditor);
    } else if (is_tripwire_refusal(outcome.error())) {
      audit_refused_write(*doctor_root, note_path, text, kOriginEditor, old_bytes, outcome.error());
    }
  } catch (const std::exception& error) {
    log::warn(kAuditTarget, "[doctor] audit failed: {}", error.what());
  }
}

std::optional<std::filesystem::path> audit_allowed_write(const std::filesystem::path& doctor_root,
                                                         const std::filesystem::path& note_path,
                                                         std::optional<std::string_view> old_bytes,
                                                         std::string_view new_text, std::string_view origin) {
  const auto health = note_file::measure_text_runs(new_text);
  // Ordinary saves stop here: nothing is built or written for healthy text that grew by 65,535
  // bytes or less.
  if (!worth_an_entry(health, size_of(old_bytes), new_text.size())) return std::nullopt;
  AuditEntry entry = entry_for(note_path, kVerdictAllow, origin, old_bytes, new_text, health);
  // Only the allow verdict fingerprints the new text; a refusal's line keeps this field null.
  entry.fingerprint_after = content_fingerprint_text(new_text);
  return append_audit_entry(doctor_root, entry);
}

std::optional<std::filesystem::path> audit_refused_write(const std::filesystem::path& doctor_root,
                                                         const std::filesystem::path& note_path,
                                                         std::string_view new_text, std::string_view origin,
                                                         std::optional<std::string_view> old_bytes,
                                                         std::string_view refusal) {
  const auto health = note_file::measure_text_runs(new_text);
  // The copy is kept first. The entry is appended even when keeping the copy failed, so the line
  // still records the refusal, and the entry's own result is dropped.
  auto copy = keep_refused_payload(doctor_root, note_path, new_text);
  AuditEntry entry = entry_for(note_path, kVerdictRefuse, origin, old_bytes, new_text, health);
  entry.detail = std::string(refusal);
  append_audit_entry(doctor_root, entry);
  return copy;
}

std::optional<std::filesystem::path> keep_refused_payload(const std::filesystem::path& doctor_root,
                                                          const std::filesystem::path& note_path,
                                                          std::string_view bytes) {
  return keep_refused_payload(doctor_root, note_path, bytes, std::chrono::system_clock::now());
}

std::optional<std::filesystem::path> keep_refused_payload(const std::filesystem::path& doctor_root,
                                                          const std::filesystem::path& note_path,
                                                          std::string_view bytes, SystemTime at) {
  const auto folder = refused_dir(doctor_root);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    log::warn(kAuditTarget, "[doctor] cannot create {}: {}", paths::path_to_text(folder), ec.message());
    return std::nullopt;
  }
  // One stamp serves every attempt, so colliding names differ only in the counter placed after it.
  const std::string stamp = copy_stamp_text(at);
  const std::string stem = refused_copy_stem(note_path);
  for (int attempt = 0; attempt < kRefusedNameAttempts; ++attempt) {
    const std::string unique = attempt == 0 ? stamp : fmt::format("{}-{}", stamp, attempt);
    // Example: stamp S and note "Plan.md" try "S-Plan.refused.md", then "S-1-Plan.refused.md", and
    // so on.
    const auto file = folder / fmt::format("{}-{}.refused.md", unique, stem);
    auto written = write_new_file_durably(file, bytes);
    // Any failure other than a taken name ends the attempts at once; only a name already in use
    // moves on to the next counter.
    if (!written) {
      log::warn(kAuditTarget, "[doctor] cannot keep the refused payload: {}", written.error());
      return std::nullopt;
    }
    if (*written) {
      log::warn(kAuditTarget, "[doctor] refused write copy kept at {}", paths::path_to_text(file));
      return file;
    }
  }
  // When all 1000 names are taken, the copy is given up and logged; the write's outcome is
  // unchanged.
  log::warn(kAuditTarget, "[doctor] cannot keep the refused payload: {}",
            fmt::format("every name for {} in {} is taken", stem, paths::path_to_text(folder)));
  return std::nullopt;
}

std::optional<std::filesystem::path> append_audit_entry(const std::filesystem::path& doctor_root,
                                                        const AuditEntry& entry) {
  const auto folder = audit_dir(doctor_root);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    log::warn(kAuditTarget, "[doctor] cannot create the audit dir {}: {}", paths::path_to_text(folder), ec.message());
    return std::nullopt;
  }
  // One file per day: every entry of that day is appended to the same ".jsonl" file.
  const auto file = folder / (day_file_text(std::chrono::system_clock::now()) + ".jsonl");
  // The trailing line feed makes each entry exactly one line, which the tail reader splits on.
  const std::string line = json::write_compact(entry) + "\n";
  bool opened = false;
  // A nonzero code is a failure; `opened` tells whether the open or the write failed, for the log
  // message.
  if (const int error = append_line(file, line, opened)) {
    const auto cause = errno_text(error);
    if (opened) {
      log::warn(kAuditTarget, "[doctor] cannot append to {}: {}", paths::path_to_text(file), cause);
    } else {
      log::warn(kAuditTarget, "[doctor] cannot open {}: {}", paths::path_to_text(file), cause);
    }
    return std::nullopt;
  }
  return file;
}

}  // namespace brelto::vault_doctor
