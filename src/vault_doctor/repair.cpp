/*
 * Repairs one note in a fixed order: read and check the text, measure it, plan and verify the
 * collapsed spans, quarantine the original, journal a planned entry, replace the note, then
 * journal the entry as committed. The journal entry is the shared state. Its original fingerprint
 * drives the last-moment check before the replacement. Its stage moves from Planned to Committed,
 * or to Abandoned when an editor save came in between. A failure before the replacement leaves the
 * note as it was.
 */
#include "vault_doctor/repair.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <random>

#include <fmt/core.h>

#include "base/text.hpp"
#include "log/log.hpp"
#include "paths/path_forms.hpp"
#include "platform/durable_file.hpp"
#include "vault_changes/vault_changes.hpp"
#include "vault_doctor/durable.hpp"
#include "vault_doctor/fingerprint.hpp"
#include "vault_doctor/paths.hpp"
#include "vault_doctor/runaway.hpp"
#include "vault_doctor/time_forms.hpp"

namespace brelto::vault_doctor {
namespace {

constexpr std::string_view kDoctorTarget = "brelto_lib::vault_doctor";

// Fills 16 bytes from getrandom, retrying on EINTR and continuing after short reads. On any other
// error the whole array is overwritten from std::random_device, including bytes already filled.
std::array<std::uint8_t, 16> random_bytes() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Ids only need to be unique among journal files; the library's seed
      // source is good enough for that when the kernel's is not available.
      std::random_device device;
      for (auto& byte : bytes) byte = static_cast<std::uint8_t>(device());
      break;
    }
    filled += static_cast<std::size_t>(n);
  }
  return bytes;
}

// A random version-4 UUID, lowercase and hyphenated.
std::string random_uuid_v4() {
  auto bytes = random_bytes();
  // Forces the version nibble to 4, e.g. 0xA7 becomes 0x47.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  // Forces the top two bits to 10 for the variant, e.g. 0xFF becomes 0xBF.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping of the 32 hex digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += fmt::format("{:02x}", bytes[i]);
  }
  return text;
}

}  // namespace

Entry new_journal_entry(const std::filesystem::path& note_path, const QuarantineManifest& quarantine,
                        std::string_view original, std::string_view candidate, const std::vector<Span>& plan,
                        const DoctorClock& clock) {
  Entry entry;
  entry.id = random_uuid_v4();
  entry.note_path = paths::path_to_text(note_path);
  entry.copy_path = quarantine.copy_path;
  entry.original_bytes = original.size();
  // Both fingerprints are kept so that recovery can later tell whether the note holds the original
  // or the repaired text.
  entry.original_fingerprint = content_fingerprint_text(original);
  entry.result_bytes = candidate.size();
  entry.result_fingerprint = content_fingerprint_text(candidate);
  entry.spans = plan;
  entry.stage = JournalStage::Planned;
  entry.created_at = record_time_text(now(clock));
  return entry;
}

Result<RepairOutcome> repair_note(const std::filesystem::path& doctor_root, const std::filesystem::path& vault_root,
                                  const std::filesystem::path& note_path, const DoctorClock& clock) {
  if (auto outside = check_doctor_root_outside_vault(doctor_root, vault_root); !outside) {
    return fail(outside.error());
  }
  auto original = platform::read_file(note_path);
  if (!original) return fail(fmt::format("Failed to read {}: {}", paths::path_to_text(note_path), original.error()));
  // Text that is not UTF-8 is never measured; it is reported with default metrics rather than
  // returned as an error.
  if (!is_valid_utf8(*original)) return ReportedOutcome{{}, "the file is not valid UTF-8"};

  auto health = note_file::measure_text_runs(*original);
  if (!is_pathological(health)) return HealthyNote{std::move(health)};
  auto plan = detect_runaway_spans(*original);
  // A note can be pathological by its longest repeat or line length alone, with no qualifying
  // backslash run; then there is no plan and the note is only reported.
  if (!plan) return ReportedOutcome{std::move(health), "no character-preserving fix exists for this shape"};

  const std::string candidate = apply_repair_plan(*original, *plan);
  // A mismatch between candidate and plan is an error, not a report, and stops before anything is
  // written.
  if (auto verified = verify_repair_candidate(*original, candidate, *plan); !verified) {
    return fail(verified.error());
  }

  // Quarantine and the planned entry come before the replacement, so an interruption after this
  // point leaves recover_interrupted_repairs the copy and fingerprints it needs.
  auto quarantine = quarantine_note(doctor_root, note_path, *original, *plan, clock);
  if (!quarantine) return fail(quarantine.error());
  auto journal = journal_dir(doctor_root);
  if (!journal) return fail(journal.error());
  Entry entry = new_journal_entry(note_path, *quarantine, *original, candidate, *plan, clock);
  if (auto planned = write_journal_entry(*journal, entry); !planned) return fail(planned.error());

  // The note was read a while ago; an editor save since then must win.
  bool note_changed = false;
  // Only this lambda sets note_changed, so a failed replacement with it still false came from the
  // write itself. An unreadable note counts as changed.
  auto still_original = [&]() -> Status {
    auto current = platform::read_file(note_path);
    if (current && content_fingerprint_text(*current) == entry.original_fingerprint) return {};
    note_changed = true;
    return fail("the note changed while it was being repaired; the repair was abandoned");
  };
  if (auto replaced = replace_file_via_temp(note_path, candidate, still_original); !replaced) {
    // Only a detected editor save marks the entry abandoned. Other write failures leave it
    // planned, so the next sweep's recovery decides from the note's content.
    if (note_changed) {
      entry.stage = JournalStage::Abandoned;
      if (auto abandoned = write_journal_entry(*journal, entry); !abandoned) return fail(abandoned.error());
    }
    return fail(replaced.error());
  }
  // The rewritten note is marked changed before the commit record is written, so a failed commit
  // write still leaves the change marked.
  vault_changes::mark_vault_paths_changed(vault_root, std::vector<std::filesystem::path>{note_path});

  entry.stage = JournalStage::Committed;
  if (auto committed = write_journal_entry(*journal, entry); !committed) return fail(committed.error());
  log::info(kDoctorTarget, "[doctor] repaired {} ({})", paths::path_to_text(note_path), describe_repair_plan(entry.spans));
  return RepairedOutcome{std::move(entry)};
}

}  // namespace brelto::vault_doctor
