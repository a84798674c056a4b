/*
 * Walks a vault's Markdown notes depth-first, hands each to repair_note and gathers the outcomes
 * into a DoctorReport. The json::Record specialisations turn that report into the event payload.
 * The walk keeps an explicit stack of folder listings instead of recursing. The visiting lambda
 * enforces the note and byte budget and stops the walk by returning false. Healthy notes add only
 * to the counters.
 */
#include "vault_doctor/sweep.hpp"

#include <thread>

#include "base/text.hpp"
#include "json/record.hpp"
#include "log/log.hpp"
#include "paths/path_forms.hpp"
#include "paths/path_text.hpp"
#include "vault_doctor/journal_records.hpp"
#include "vault_doctor/log_targets.hpp"
#include "vault_doctor/repair.hpp"

namespace brelto::json {

// The order of these fields is the key order of the compact JSON.
template <>
struct Record<vault_doctor::RepairedNote> {
  using Note = vault_doctor::RepairedNote;
  static constexpr std::string_view name = "RepairedNote";
  static constexpr auto fields = std::tuple{
      field("path", &Note::path),           field("bytes_before", &Note::bytes_before),
      field("bytes_after", &Note::bytes_after), field("spans", &Note::spans),
      field("copy_path", &Note::copy_path), field("journal_id", &Note::journal_id),
  };
};

template <>
struct Record<vault_doctor::ReportedNote> {
  using Note = vault_doctor::ReportedNote;
  static constexpr std::string_view name = "ReportedNote";
  static constexpr auto fields = std::tuple{field("path", &Note::path), field("reason", &Note::reason)};
};

template <>
struct Record<vault_doctor::DoctorReport> {
  using Report = vault_doctor::DoctorReport;
  static constexpr std::string_view name = "DoctorReport";
  static constexpr auto fields = std::tuple{
      field("scanned", &Report::scanned),     field("repaired", &Report::repaired),
      field("reported", &Report::reported),   field("truncated", &Report::truncated),
      field("bytes_read", &Report::bytes_read),
  };
};

}  // namespace brelto::json

namespace brelto::vault_doctor {
namespace {


// One kept entry of a folder listing: folder is true for a directory and false for a regular file.
struct Listed {
  std::filesystem::path path;
  bool folder = false;
};

// The entries of one folder that the sweep looks at, in listing order:
// folders to enter and regular files; links and names beginning with a dot
// are dropped, and so is whatever cannot be read.
std::vector<Listed> list_folder(const std::filesystem::path& folder) {
  std::vector<Listed> listed;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  // An error while opening or advancing ends the listing quietly, keeping the entries read so far.
  for (const std::filesystem::directory_iterator end{}; !ec && it != end; it.increment(ec)) {
    const auto& path = it->path();
    // Dot names are skipped before the status is read, so hidden folders are never entered.
    if (path.filename().native().starts_with('.')) continue;
    std::error_code status_error;
    // symlink_status does not follow links, so a link to a folder or file is neither kind and is
    // dropped.
    const auto status = it->symlink_status(status_error);
    if (status_error) continue;
    if (std::filesystem::is_directory(status)) listed.push_back({path, true});
    if (std::filesystem::is_regular_file(status)) listed.push_back({path, false});
  }
  return listed;
}

bool is_markdown_name(const std::filesystem::path& path) {
  const auto name = path.filename();
  const auto extension = paths::file_name_extension(name.native());
  // Passes "notes.MD" as well as "notes.md"; a name for which no extension is found fails.
  return extension && equals_ascii_case_insensitive(*extension, "md");
}

// Calls `visit` for every note of the vault in walk order (a folder's
// contents right where the folder stands) until it returns false.
template <class Visit>
void walk_notes(const std::filesystem::path& vault_root, Visit&& visit) {
  struct Frame {
    std::vector<Listed> entries;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  stack.push_back({list_folder(vault_root)});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      stack.pop_back();
      continue;
    }
    // Copied rather than referenced, because pushing a new frame can reallocate the stack and move
    // these entries.
    const Listed entry = frame.entries[frame.next++];
    if (entry.folder) {
      stack.push_back({list_folder(entry.path)});  // `frame` may move from here on
      continue;
    }
    if (is_markdown_name(entry.path) && !visit(entry.path)) return;
  }
}

}  // namespace

std::string doctor_report_json(const DoctorReport& report) { return json::write_compact(report); }

DoctorReport scan_notes_for_repair(const std::filesystem::path& doctor_root, const std::filesystem::path& vault_root,
                                   const SweepBudget& budget, const DoctorClock& clock) {
  DoctorReport report;
  walk_notes(vault_root, [&](const std::filesystem::path& note) {
    // The budget is checked before each note, so with max_notes 2000 the 2001st note sets
    // truncated. Sizes are added after the check, so the last note can push bytes_read past
    // max_bytes.
    if (report.scanned >= budget.max_notes || report.bytes_read >= budget.max_bytes) {
      report.truncated = true;
      return false;
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(note, ec);
    // A size that cannot be read adds nothing, but the note still counts as scanned.
    if (!ec) report.bytes_read += size;
    ++report.scanned;

    const std::string path = paths::path_to_text(note);
    auto outcome = repair_note(doctor_root, vault_root, note, clock);
    // An error becomes a reported note with its text as the reason, so one failing note does not
    // stop the scan.
    if (!outcome) {
      log::warn(kScanTarget, "[doctor] {} could not be inspected: {}", path, outcome.error());
      report.reported.push_back({path, outcome.error()});
    } else if (auto* reported = std::get_if<ReportedOutcome>(&*outcome)) {
      report.reported.push_back({path, reported->reason});
    } else if (auto* repaired = std::get_if<RepairedOutcome>(&*outcome)) {
      const Entry& entry = repaired->entry;
      report.repaired.push_back(
          {path, entry.original_bytes, entry.result_bytes, entry.spans, entry.copy_path, entry.id});
    }
    // The pause follows every inspected note, reported ones included; a zero or negative pause
    // skips it.
    if (budget.pause > std::chrono::nanoseconds::zero()) std::this_thread::sleep_for(budget.pause);
    return true;
  });
  return report;
}

}  // namespace brelto::vault_doctor
