#pragma once
// The scan of the doctor's sweep: the vault's Markdown notes, within a
// budget, each handed to `repair_note`; the outcomes become the report that
// the page receives as "doctor-report".

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "vault_doctor/journal.hpp"
#include "vault_doctor/quarantine.hpp"

namespace brelto::vault_doctor {

struct SweepBudget {
  std::uint64_t max_notes = 2000;
  std::uint64_t max_bytes = 536870912;  // 512 MiB
  std::chrono::nanoseconds pause = std::chrono::milliseconds(2);
};

struct RepairedNote {
  std::string path;
  std::uint64_t bytes_before = 0;
  std::uint64_t bytes_after = 0;
  std::vector<Span> spans;
  std::string copy_path;
  std::string journal_id;
};

// Left unchanged and needs attention, or could not be inspected (the reason
// is then the error text).
struct ReportedNote {
  std::string path;
  std::string reason;
};

struct DoctorReport {
  std::uint64_t scanned = 0;  // notes handed to repair_note
  std::vector<RepairedNote> repaired;
  std::vector<ReportedNote> reported;
  bool truncated = false;  // the budget stopped the scan
  std::uint64_t bytes_read = 0;
};

// The report as the payload of "doctor-report": compact JSON, keys in field
// order.
std::string doctor_report_json(const DoctorReport& report);

// Walks the vault (links not followed; folders and files whose name begins
// with a dot passed over) and inspects every regular file with the
// extension "md" in any letter case, until the walk ends or the budget is
// spent. Never fails as a whole.
DoctorReport scan_notes_for_repair(const std::filesystem::path& doctor_root, const std::filesystem::path& vault_root,
                                   const SweepBudget& budget, const DoctorClock& clock = {});

}  // namespace brelto::vault_doctor
