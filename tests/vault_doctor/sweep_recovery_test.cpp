// Putting back notes whose repair was interrupted, exactly once.

#include "vault_doctor/sweep_recovery.hpp"

#include <gtest/gtest.h>

#include "vault_doctor/fingerprint.hpp"
#include "vault_doctor/journal.hpp"
#include "vault_doctor/quarantine.hpp"
#include "vault_doctor/repair.hpp"
#include "vault_doctor/repair_test_support.hpp"
#include "vault_doctor/runaway.hpp"

namespace brelto::vault_doctor {
namespace {

namespace fs = std::filesystem;
using test::runaway_note;
using test_support::read_text_file;
using test_support::write_text_file;

// Log target whose captured messages the tests compare; the recovery sweep writes its restore
// notice and each warning under this target.
constexpr std::string_view kScanTarget = "brelto_lib::vault_doctor::scan";

// A repair stopped after its planned entry: the copy and the entry are on
// disk, the note holds `note_holds` (the repaired text when the
// replacement got through, the original when it did not).
struct InterruptedRepair {
  fs::path note;
  std::string original;
  std::string repaired;
  // The journal entry as it was built in memory; the tests read `copy_path` from it to delete or
  // edit the quarantine copy.
  Entry entry;
  // Path returned by `write_journal_entry`; `stage_in` reads this same file back to see which
  // stage recovery left in it.
  fs::path journal_file;
};

// Runs a repair's steps in order up to the journal write: detect the spans, build the repaired
// text, quarantine the original, then write a planned entry. It stops there, so recovery finds the
// entry exactly as a crash at that point would leave it.
InterruptedRepair interrupt_repair(const test::DoctorSandbox& sandbox, const std::string& name, bool replaced) {
  InterruptedRepair repair;
  repair.original = runaway_note();
  repair.note = sandbox.note(name, repair.original);
  // `runaway_note()` is expected to hold a span the detector finds, so the plan is taken from the
  // result directly.
  const auto plan = *detect_runaway_spans(repair.original);
  repair.repaired = apply_repair_plan(repair.original, plan);
  const auto quarantine = quarantine_note(sandbox.doctor_root, repair.note, repair.original, plan);
  repair.entry = new_journal_entry(repair.note, *quarantine, repair.original, repair.repaired, plan);
  repair.journal_file = *write_journal_entry(*journal_dir(sandbox.doctor_root), repair.entry);
  // `replaced` picks which side of the crash is modelled: true means the note already holds the
  // repaired text, false means it still holds the original.
  if (replaced) write_text_file(repair.note, repair.repaired);
  return repair;
}

// Re-parses the entry from disk rather than trusting memory, so the test sees what recovery
// actually saved. The stage enum's integer value indexes `names`, so the array must follow the
// enum's order. A parse failure returns the error text, and the comparison then fails showing it.
std::string stage_in(const fs::path& journal_file) {
  auto entry = parse_journal_entry(read_text_file(journal_file));
  if (!entry) return entry.error();
  const char* names[] = {"planned", "committed", "restored", "abandoned"};
  return names[static_cast<int>(entry->stage)];
}

TEST(RepairRecovery, InterruptedRepairIsRestoredExactlyOnce) {
  test::DoctorSandbox sandbox;
  test_support::ScopedLogCapture log;
  const auto repair = interrupt_repair(sandbox, "Plan.md", true);

  // The first sweep finds the planned entry, writes the original back, returns the note's path and
  // moves the entry to "restored".
  const auto first = recover_interrupted_repairs(sandbox.doctor_root);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, std::vector<fs::path>{repair.note});
  EXPECT_EQ(read_text_file(repair.note), repair.original);
  EXPECT_EQ(stage_in(repair.journal_file), "restored");
  EXPECT_EQ(log.messages(kScanTarget),
            std::vector<std::string>{"[doctor] restored " + repair.note.string() + " after an interrupted repair"});

  // The user saves; a later sweep must not put the old original back.
  write_text_file(repair.note, repair.repaired);
  // The entry is now "restored", so the second sweep does nothing and the user's saved text
  // survives.
  const auto second = recover_interrupted_repairs(sandbox.doctor_root);
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(second->empty());
  EXPECT_EQ(read_text_file(repair.note), repair.repaired);
}

// Here the note already holds the original, so recovery writes nothing and returns no path. It
// still marks the entry "restored", so it is not looked at again.
TEST(RepairRecovery, RepairStoppedBeforeTheReplacementNeedsNoWrite) {
  test::DoctorSandbox sandbox;
  const auto repair = interrupt_repair(sandbox, "Plan.md", false);
  const auto restored = recover_interrupted_repairs(sandbox.doctor_root);
  ASSERT_TRUE(restored.has_value());
  EXPECT_TRUE(restored->empty());
  EXPECT_EQ(read_text_file(repair.note), repair.original);
  EXPECT_EQ(stage_in(repair.journal_file), "restored");
}

// Each case spoils one piece after the interruption. Problems with the copy leave the stage at
// "planned", while a note changed or deleted since is marked "abandoned". In every case the note
// is not written and one warning is logged.
TEST(RepairRecovery, EntriesWhoseNoteOrCopyCannotBeTrustedLeaveTheNoteAlone) {
  struct Case {
    const char* name;
    std::function<void(const InterruptedRepair&)> disturb;
    std::string note_after;  // "" : the note is gone
    std::string warning;     // {} stands for the note path
    std::string stage;
  };
  const std::vector<Case> cases = {
      {"copy deleted", [](const InterruptedRepair& r) { fs::remove(r.entry.copy_path); }, "repaired",
       "[doctor] no quarantine copy for {}; leaving the note alone", "planned"},
      {"copy edited", [](const InterruptedRepair& r) { write_text_file(r.entry.copy_path, "edited"); }, "repaired",
       "[doctor] quarantine copy for {} does not match its fingerprint; leaving the note alone", "planned"},
      {"note saved since", [](const InterruptedRepair& r) { write_text_file(r.note, "saved later"); }, "saved later",
       "[doctor] {} changed after an interrupted repair; leaving the note alone", "abandoned"},
      {"note deleted since", [](const InterruptedRepair& r) { fs::remove(r.note); }, "",
       "[doctor] {} changed after an interrupted repair; leaving the note alone", "abandoned"},
  };
  // Each case gets its own sandbox and log capture, so the warnings and journal entries of one
  // case never reach another.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::DoctorSandbox sandbox;
    test_support::ScopedLogCapture log;
    const auto repair = interrupt_repair(sandbox, "Plan.md", true);
    c.disturb(repair);
    const auto restored = recover_interrupted_repairs(sandbox.doctor_root);
    ASSERT_TRUE(restored.has_value()) << restored.error();
    EXPECT_TRUE(restored->empty());
    // An empty `note_after` marks the deleted-note case, where the test checks that the file is
    // absent instead of reading it.
    if (c.note_after.empty()) {
      EXPECT_FALSE(fs::exists(repair.note));
    } else {
      // The word "repaired" stands for this run's repaired text, which only exists once
      // `interrupt_repair` has run.
      EXPECT_EQ(read_text_file(repair.note), c.note_after == "repaired" ? repair.repaired : c.note_after);
    }
    std::string warning = c.warning;
    // Puts the note path in place of the first "{}"; every warning in the table holds exactly one.
    warning.replace(warning.find("{}"), 2, repair.note.string());
    EXPECT_EQ(log.messages(kScanTarget), std::vector<std::string>{warning});
    EXPECT_EQ(stage_in(repair.journal_file), c.stage);
  }
}

// a.md loses its copy and is skipped with a warning, while b.md is still restored. The sweep works
// through entries one by one and does not stop at the first bad one.
TEST(RepairRecovery, OneBadEntryDoesNotKeepTheOthersFromBeingRestored) {
  test::DoctorSandbox sandbox;
  const auto lost_copy = interrupt_repair(sandbox, "a.md", true);
  const auto good = interrupt_repair(sandbox, "b.md", true);
  fs::remove(lost_copy.entry.copy_path);
  const auto restored = recover_interrupted_repairs(sandbox.doctor_root);
  ASSERT_TRUE(restored.has_value());
  EXPECT_EQ(*restored, std::vector<fs::path>{good.note});
  EXPECT_EQ(read_text_file(good.note), good.original);
}

TEST(RepairRecovery, UnreadableJournalFailsTheRecovery) {
  test::DoctorSandbox sandbox;
  const auto repair = interrupt_repair(sandbox, "Plan.md", true);
  // A file in the journal folder that cannot be read as an entry. It sits next to the valid entry
  // written above.
  const auto broken = sandbox.journal() / "broken.json";
  write_text_file(broken, "\xFF");
  const auto restored = recover_interrupted_repairs(sandbox.doctor_root);
  // Unlike a bad entry, an unreadable journal file fails the whole sweep. The valid entry's note
  // is then left holding the repaired text.
  ASSERT_FALSE(restored.has_value());
  // `rfind(prefix, 0) == 0` is true only when the error starts with "Failed to read <path>: ".
  EXPECT_EQ(restored.error().rfind("Failed to read " + broken.string() + ": ", 0), 0u) << restored.error();
  EXPECT_EQ(read_text_file(repair.note), repair.repaired);
}

// A repair that ran to the end through `repair_note` leaves nothing for recovery. The note keeps
// its repaired form, `runaway_note(1)`.
TEST(RepairRecovery, CompletedRepairsAreNotRestored) {
  test::DoctorSandbox sandbox;
  const auto note = sandbox.note("Plan.md", runaway_note());
  ASSERT_TRUE(repair_note(sandbox.doctor_root, sandbox.vault, note).has_value());
  const auto restored = recover_interrupted_repairs(sandbox.doctor_root);
  ASSERT_TRUE(restored.has_value());
  EXPECT_TRUE(restored->empty());
  EXPECT_EQ(read_text_file(note), runaway_note(1));
}

}  // namespace
}  // namespace brelto::vault_doctor
