// The sweep's scan: which files count, the budget, and the report.

#include "vault_doctor/sweep.hpp"

#include <gtest/gtest.h>

#include <set>

#include "vault_doctor/repair_test_support.hpp"

namespace brelto::vault_doctor {
namespace {

namespace fs = std::filesystem;
using test::runaway_note;
using test_support::read_text_file;

// Reportable but never repaired: a run the doctor cannot shorten.
const std::string kReportable = std::string(5000, '=') + "\n";
// The reason every report of `kReportable` carries, because a long run of '=' has no shortened
// form the doctor accepts.
constexpr const char* kNoFix = "no character-preserving fix exists for this shape";

// Budget with a zero duration as its third field. The defaults, 2000 notes and 536870912 bytes
// (512 MiB), are far above anything these tests write.
SweepBudget no_pause(std::uint64_t max_notes = 2000, std::uint64_t max_bytes = 536870912) {
  return SweepBudget{max_notes, max_bytes, std::chrono::nanoseconds::zero()};
}

// Collects paths into a set so the check does not depend on the order in which the scan walks the
// folders.
std::set<std::string> reported_paths(const DoctorReport& report) {
  std::set<std::string> paths;
  for (const auto& note : report.reported) paths.insert(note.path);
  return paths;
}

// Only the three notes count: names ending in ".md" in any letter case, outside dot folders, and
// not starting with a dot. The link and the folder named like notes are both left out, so
// `bytes_read` is exactly three copies of `kReportable`.
TEST(DoctorScan, OnlyVisibleMarkdownFilesAreInspected) {
  test::DoctorSandbox sandbox;
  const std::set<std::string> scanned = {
      sandbox.note("top.md", kReportable).string(),
      sandbox.note("sub/README.MD", kReportable).string(),
      sandbox.note("sub/deeper/Note.Md", kReportable).string(),
  };
  // The name ".md" on its own is skipped like any other dot file.
  for (const char* skipped : {".git/x.md", "sub/.archive/a.md", ".hidden.md", ".md", "a.md.bak", "a.markdown",
                              "sub/notes.txt"}) {
    sandbox.note(skipped, kReportable);
  }
  fs::create_symlink(sandbox.vault / "top.md", sandbox.vault / "link.md");
  fs::create_directories(sandbox.vault / "folder.md");

  const auto report = scan_notes_for_repair(sandbox.doctor_root, sandbox.vault, no_pause());
  EXPECT_EQ(report.scanned, 3u);
  EXPECT_EQ(reported_paths(report), scanned);
  for (const auto& note : report.reported) {
    EXPECT_EQ(note.reason, kNoFix);
  }
  EXPECT_EQ(report.bytes_read, 3 * kReportable.size());
  EXPECT_FALSE(report.truncated);
}

// The budget is checked before each note is opened. In the 2 * size case the byte total equals the
// limit after two notes, so the third is not read. With one byte more the third note is read, and
// the fourth is left over. Every truncated case has at least one note left unread, and "exactly
// the count" reads all three without truncation.
TEST(DoctorScan, BudgetStopsTheScanBeforeTheNextNote) {
  struct Case {
    const char* name;
    int notes;
    SweepBudget budget;
    std::uint64_t scanned;
    bool truncated;
  };
  const std::uint64_t size = kReportable.size();
  const std::vector<Case> cases = {
      {"one note over the count", 4, no_pause(3), 3, true},
      {"exactly the count", 3, no_pause(3), 3, false},
      {"bytes reached after two notes", 4, no_pause(2000, 2 * size), 2, true},
      {"bytes just short after two notes", 4, no_pause(2000, 2 * size + 1), 3, true},
      {"no notes allowed", 1, no_pause(0), 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::DoctorSandbox sandbox;
    for (int i = 0; i < c.notes; ++i) sandbox.note("n" + std::to_string(i) + ".md", kReportable);
    const auto report = scan_notes_for_repair(sandbox.doctor_root, sandbox.vault, c.budget);
    EXPECT_EQ(report.scanned, c.scanned);
    // Every note here is `kReportable`, so each note scanned adds exactly one report and `size`
    // bytes.
    EXPECT_EQ(report.reported.size(), c.scanned);
    EXPECT_EQ(report.bytes_read, c.scanned * size);
    EXPECT_EQ(report.truncated, c.truncated);
  }
}

// A vault path that cannot be listed is not an error: the result is an empty, untruncated report.
TEST(DoctorScan, VaultThatCannotBeListedGivesAnEmptyReport) {
  test::DoctorSandbox sandbox;
  const auto report = scan_notes_for_repair(sandbox.doctor_root, sandbox.vault / "missing", no_pause());
  EXPECT_EQ(report.scanned, 0u);
  EXPECT_TRUE(report.repaired.empty());
  EXPECT_TRUE(report.reported.empty());
  EXPECT_FALSE(report.truncated);
}

// `runaway_note(600)` shrinks to `runaway_note(1)`. The span runs from 13 to 613, which is 600
// bytes; one backslash is kept and 599 are removed. The report names the journal entry and the
// quarantine copy, and the copy holds the untouched original.
TEST(DoctorScan, RepairedNotesNameTheirJournalEntryAndCopy) {
  test::DoctorSandbox sandbox;
  const auto note = sandbox.note("Plan.md", runaway_note(600));
  sandbox.note("fine.md", "# Fine\n");
  const auto report = scan_notes_for_repair(sandbox.doctor_root, sandbox.vault, no_pause());
  EXPECT_EQ(report.scanned, 2u);
  EXPECT_TRUE(report.reported.empty());
  ASSERT_EQ(report.repaired.size(), 1u);
  const auto& repaired = report.repaired[0];
  EXPECT_EQ(repaired.path, note.string());
  EXPECT_EQ(repaired.bytes_before, runaway_note(600).size());
  EXPECT_EQ(repaired.bytes_after, runaway_note(1).size());
  EXPECT_EQ(repaired.spans, (std::vector<Span>{Span{13, 613, 599, "\\", "runaway-escape"}}));
  EXPECT_TRUE(fs::exists(sandbox.journal() / (repaired.journal_id + ".json")));
  EXPECT_EQ(read_text_file(repaired.copy_path), runaway_note(600));
  EXPECT_EQ(read_text_file(note), runaway_note(1));
}

TEST(DoctorScan, NotesThatCannotBeInspectedAreReportedWithTheError) {
  test::DoctorSandbox sandbox;
  test_support::ScopedLogCapture log;
  const auto inside = sandbox.vault / "data";
  const auto note = sandbox.note("a.md", "# A\n");
  // Doctor data under the vault is refused. Each note is then reported with that refusal as its
  // reason and logged once, rather than the scan failing.
  const auto report = scan_notes_for_repair(inside, sandbox.vault, no_pause());
  const std::string refusal =
      "refusing to keep doctor data (" + inside.string() + ") inside the vault (" + sandbox.vault.string() + ")";
  ASSERT_EQ(report.reported.size(), 1u);
  EXPECT_EQ(report.reported[0].path, note.string());
  EXPECT_EQ(report.reported[0].reason, refusal);
  EXPECT_EQ(log.messages("brelto_lib::vault_doctor::scan"),
            std::vector<std::string>{"[doctor] " + note.string() + " could not be inspected: " + refusal});
}

// Expects compact JSON with keys in the struct's field order. The one kept backslash is escaped,
// so the JSON text shows it doubled.
TEST(DoctorScan, ReportIsCompactJsonInFieldOrder) {
  DoctorReport report;
  report.scanned = 3;
  report.repaired.push_back({"/v/a.md", 620, 21, {Span{5, 605, 599, "\\", "runaway-escape"}}, "/d/c.orig.md", "id-1"});
  report.reported.push_back({"/v/b.md", "the file is not valid UTF-8"});
  report.truncated = true;
  report.bytes_read = 9000;
  EXPECT_EQ(doctor_report_json(report),
            "{\"scanned\":3,\"repaired\":[{\"path\":\"/v/a.md\",\"bytes_before\":620,\"bytes_after\":21,"
            "\"spans\":[{\"start\":5,\"end\":605,\"removed\":599,\"kept\":\"\\\\\",\"reason\":\"runaway-escape\"}],"
            "\"copy_path\":\"/d/c.orig.md\",\"journal_id\":\"id-1\"}],"
            "\"reported\":[{\"path\":\"/v/b.md\",\"reason\":\"the file is not valid UTF-8\"}],"
            "\"truncated\":true,\"bytes_read\":9000}");
}

}  // namespace
}  // namespace brelto::vault_doctor
