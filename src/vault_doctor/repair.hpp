#pragma once
// The repair of one note: a pathological note whose runaway escapes can be
// collapsed is quarantined, journalled as planned, replaced by the repaired
// text and journalled as committed. A note the doctor cannot fix without
// losing a visible character is only reported.

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "note_file/tripwire.hpp"
#include "vault_doctor/journal.hpp"
#include "vault_doctor/quarantine.hpp"

namespace brelto::vault_doctor {

struct HealthyNote {
  note_file::TextRunMetrics health;
};

// Left unchanged; needs attention.
struct ReportedOutcome {
  note_file::TextRunMetrics health;  // all zero for a file that is not UTF-8
  std::string reason;
};

// Replaced by its repaired text; the entry is the committed one.
struct RepairedOutcome {
  Entry entry;
};

using RepairOutcome = std::variant<HealthyNote, ReportedOutcome, RepairedOutcome>;

// A new planned entry with a fresh random id, the fingerprints of both
// texts and the time of now.
Entry new_journal_entry(const std::filesystem::path& note_path, const QuarantineManifest& quarantine,
                        std::string_view original, std::string_view candidate, const std::vector<Span>& plan,
                        const DoctorClock& clock = {});

// Inspects the note and repairs it when it can. Refuses a doctor root
// inside the vault before the note is read. Just before the repaired text
// replaces the note, the note is read again: when it no longer holds the
// original bytes (an editor save came in between) the replacement is
// abandoned, the entry journalled as abandoned and an error returned.
Result<RepairOutcome> repair_note(const std::filesystem::path& doctor_root, const std::filesystem::path& vault_root,
                                  const std::filesystem::path& note_path, const DoctorClock& clock = {});

}  // namespace brelto::vault_doctor
