// Repairing one note: the outcomes, the traces a repair leaves, and the
// cases where nothing may be written.

#include "vault_doctor/repair.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "vault_doctor/fingerprint.hpp"
#include "vault_doctor/journal.hpp"
#include "vault_doctor/repair_test_support.hpp"

namespace brelto::vault_doctor {
namespace {

namespace fs = std::filesystem;
using test::backslashes;
using test::runaway_note;
using test_support::read_text_file;

// "abab..." of `length` characters: long, without long runs.
std::string alternating_line(std::size_t length) {
  // Alternating characters keep every run at length 1, so only the line-length limit can make this
  // text pathological.
  std::string line(length, 'a');
  for (std::size_t i = 1; i < length; i += 2) line[i] = 'b';
  return line;
}

// Each case succeeds as either Healthy or Reported and never touches the note or creates the
// doctor root.
TEST(RepairNote, NotesThatCannotBeFixedAreOnlyReported) {
  struct Case {
    const char* name;
    std::string text;
    std::string reason;  // empty: healthy
  };
  // 511 is one below the escape threshold; "x" is not an escapable follower; a run that ends the
  // note has no follower at all. 4096 equal signs hits the run limit and 262144 characters hits
  // the line-length limit.
  const std::vector<Case> cases = {
      {"empty note", "", ""},
      {"511 backslashes before *", backslashes(511) + "*", ""},
      {"600 backslashes before x", "a" + backslashes(600) + "x", ""},
      {"5000 backslashes ending the note", "a" + backslashes(5000), "no character-preserving fix exists for this shape"},
      {"a long run of another character", std::string(4096, '='), "no character-preserving fix exists for this shape"},
      {"a long line", alternating_line(262144), "no character-preserving fix exists for this shape"},
      {"not UTF-8", "\xFF" + runaway_note(), "the file is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::DoctorSandbox sandbox;
    const auto note = sandbox.note("note.md", c.text);
    const auto outcome = repair_note(sandbox.doctor_root, sandbox.vault, note);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    if (c.reason.empty()) {
      EXPECT_TRUE(std::holds_alternative<HealthyNote>(*outcome));
    } else {
      const auto* reported = std::get_if<ReportedOutcome>(&*outcome);
      ASSERT_NE(reported, nullptr);
      EXPECT_EQ(reported->reason, c.reason);
    }
    // The note's bytes are unchanged in every case.
    EXPECT_EQ(read_text_file(note), c.text);
    // Doctor folders are made only for an actual repair; a case that is healthy or only reported
    // leaves no trace.
    EXPECT_FALSE(fs::exists(sandbox.doctor_root));
  }
}

// For text that is not UTF-8, the report carries zeroed metrics and an empty run character instead
// of measurements.
TEST(RepairNote, ReportsOfTextThatIsNotUtf8CarryNoMeasurements) {
  test::DoctorSandbox sandbox;
  const auto note = sandbox.note("note.md", "\xFF" + std::string(5000, 'a'));
  const auto outcome = repair_note(sandbox.doctor_root, sandbox.vault, note);
  ASSERT_TRUE(outcome.has_value());
  // std::get throws unless the outcome is a ReportedOutcome, so this line also checks the kind of
  // outcome.
  const auto& health = std::get<ReportedOutcome>(*outcome).health;
  EXPECT_EQ(health.bytes, 0u);
  EXPECT_EQ(health.longest_run, 0u);
  EXPECT_EQ(health.run_char, "");
}

TEST(RepairNote, RepairGoesThroughQuarantineAndACommittedEntry) {
  test::DoctorSandbox sandbox;
  test_support::ScopedLogCapture log;
  // Two runaway runs: 600 backslashes before "*" in the heading note and 700 before "_".
  const std::string original = runaway_note(600) + "and " + backslashes(700) + "_here_\n";
  const auto note = sandbox.note("Plan.md", original);

  const auto outcome = repair_note(sandbox.doctor_root, sandbox.vault, note);
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  const auto* repaired = std::get_if<RepairedOutcome>(&*outcome);
  ASSERT_NE(repaired, nullptr);
  // Each run is cut down to one backslash before its character.
  const std::string expected = "# Plan\n\nSome \\*bold* text.\nand \\_here_\n";
  EXPECT_EQ(read_text_file(note), expected);

  const Entry& entry = repaired->entry;
  EXPECT_EQ(entry.stage, JournalStage::Committed);
  EXPECT_EQ(entry.note_path, note.string());
  EXPECT_EQ(entry.original_bytes, original.size());
  EXPECT_EQ(entry.original_fingerprint, content_fingerprint_text(original));
  EXPECT_EQ(entry.result_bytes, expected.size());
  EXPECT_EQ(entry.result_fingerprint, content_fingerprint_text(expected));
  ASSERT_EQ(entry.spans.size(), 2u);
  // "# Plan\n\nSome " is 6 + 2 + 5 = 13 bytes, so the first run spans 13 to 613 and loses 599
  // characters.
  EXPECT_EQ(entry.spans[0], (Span{13, 613, 599, "\\", "runaway-escape"}));
  // 36 characters with '4' at index 14 is the layout of a version-4 UUID.
  EXPECT_EQ(entry.id.size(), 36u);
  EXPECT_EQ(entry.id[14], '4');

  // The original is kept outside the vault, the journal file says committed.
  EXPECT_EQ(read_text_file(entry.copy_path), original);
  // The untouched original is kept under the doctor root, in the folder named by the original's
  // fingerprint.
  EXPECT_EQ(fs::path(entry.copy_path).parent_path(),
            sandbox.doctor_root / "brelto-doctor" / "quarantine" / entry.original_fingerprint);
  const auto journal_file = sandbox.journal() / (entry.id + ".json");
  // The file on disk matches the returned entry byte for byte, so the returned entry is the
  // committed state.
  EXPECT_EQ(read_text_file(journal_file), encode_journal_entry(entry));
  const auto planned = read_repair_journal(sandbox.journal());
  ASSERT_TRUE(planned.has_value());
  EXPECT_TRUE(planned->empty());

  // One summary line; the second start is taken from the entry rather than worked out here, and
  // 700 backslashes give -699.
  EXPECT_EQ(log.messages("brelto_lib::vault_doctor"),
            std::vector<std::string>{"[doctor] repaired " + note.string() +
                                     " (runaway-escape at 13 (-599 chars), runaway-escape at " +
                                     std::to_string(entry.spans[1].start) + " (-699 chars))"});
}

// The order in which the journal file was written and the note replaced,
// as inotify saw it: "journal" for each finished write of a journal file,
// "note" for the rename over the note.
std::vector<std::string> journal_and_note_writes(int fd, int journal_watch, int vault_watch, const fs::path& note) {
  // Drains the non-blocking inotify queue: read returns -1 once it is empty, which ends the loop.
  std::vector<std::string> order;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    // Events vary in length, a fixed header followed by len bytes of name, so the offset advances
    // by both.
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // len is 0 for events on the watched folder itself, which carry no name.
      const std::string name = event->len > 0 ? event->name : "";
      // Only finished writes of names ending in .json count as journal writes.
      if (event->wd == journal_watch && (event->mask & IN_CLOSE_WRITE) && name.ends_with(".json")) {
        order.push_back("journal");
      }
      // A rename landing on the note's own name is the note being replaced.
      if (event->wd == vault_watch && (event->mask & IN_MOVED_TO) && name == note.filename().string()) {
        order.push_back("note");
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return order;
}

TEST(RepairNote, PlannedEntryIsOnDiskBeforeTheNoteIsReplaced) {
  test::DoctorSandbox sandbox;
  const auto note = sandbox.note("Plan.md", runaway_note());
  // The folder must exist before a watch can be added to it.
  fs::create_directories(sandbox.journal());
  // Non-blocking, so the drain stops instead of waiting for more events.
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(fd, 0);
  const int journal_watch = ::inotify_add_watch(fd, sandbox.journal().c_str(), IN_CLOSE_WRITE);
  const int vault_watch = ::inotify_add_watch(fd, sandbox.vault.c_str(), IN_MOVED_TO);
  ASSERT_GE(journal_watch, 0);
  ASSERT_GE(vault_watch, 0);

  const auto outcome = repair_note(sandbox.doctor_root, sandbox.vault, note);
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(journal_and_note_writes(fd, journal_watch, vault_watch, note),
            (std::vector<std::string>{"journal", "note", "journal"}));
  ::close(fd);
}

TEST(RepairNote, RejectedCandidateWritesNothing) {
  test::DoctorSandbox sandbox;
  // The 5000-character line of "=" survives the fix, so the candidate is still pathological and is
  // rejected.
  const std::string original = runaway_note() + std::string(5000, '=') + "\n";
  const auto note = sandbox.note("rule.md", original);
  const auto outcome = repair_note(sandbox.doctor_root, sandbox.vault, note);
  ASSERT_FALSE(outcome.has_value());
  // runaway_escape_run=1 comes from the single backslash that is kept; only the start of the
  // message is pinned.
  EXPECT_EQ(outcome.error().rfind("candidate is still pathological (longest_run=5000, runaway_escape_run=1, ", 0), 0u)
      << outcome.error();
  EXPECT_EQ(read_text_file(note), original);
  // A rejected candidate leaves the note as it was and creates no doctor data.
  EXPECT_FALSE(fs::exists(sandbox.doctor_root));
}

TEST(RepairNote, DoctorDataInsideTheVaultIsRefusedBeforeTheNoteIsRead) {
  test::DoctorSandbox sandbox;
  const auto inside = sandbox.vault / ".app-data";
  // The note does not even exist: the refusal comes before any read.
  const auto outcome = repair_note(inside, sandbox.vault, sandbox.vault / "missing.md");
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "refusing to keep doctor data (" + inside.string() + ") inside the vault (" +
                                 sandbox.vault.string() + ")");
  // Nothing is created inside the vault.
  EXPECT_FALSE(fs::exists(inside));
}

TEST(RepairNote, MissingNoteFailsToRead) {
  test::DoctorSandbox sandbox;
  const auto note = sandbox.vault / "missing.md";
  const auto outcome = repair_note(sandbox.doctor_root, sandbox.vault, note);
  ASSERT_FALSE(outcome.has_value());
  // The message ends with the operating system's reason.
  EXPECT_EQ(outcome.error(), "Failed to read " + note.string() + ": No such file or directory");
}

TEST(RepairNote, AnEditorSaveDuringTheRepairWins) {
  test::DoctorSandbox sandbox;
  const auto note = sandbox.note("Plan.md", runaway_note());
  // The doctor reads its clock between reading the note and replacing it;
  // the save lands there.
  const DoctorClock save_in_between = [&] {
    test_support::write_text_file(note, "saved by the editor\n");
    // Returns the fixed instant, so the repair otherwise goes on as normal.
    return test::fixed_time();
  };
  const auto outcome = repair_note(sandbox.doctor_root, sandbox.vault, note, save_in_between);
  ASSERT_FALSE(outcome.has_value());
  // The change is detected and the repair gives up, so the editor's text stays.
  EXPECT_EQ(outcome.error(), "the note changed while it was being repaired; the repair was abandoned");
  EXPECT_EQ(read_text_file(note), "saved by the editor\n");

  // The entry is journalled as abandoned, so no recovery puts the old
  // original back.
  std::vector<fs::path> files(fs::directory_iterator(sandbox.journal()), fs::directory_iterator());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(read_text_file(files[0]).find("\"stage\": \"abandoned\""), std::string::npos);
  const auto planned = read_repair_journal(sandbox.journal());
  ASSERT_TRUE(planned.has_value());
  EXPECT_TRUE(planned->empty());
  // No temporary file is left beside the note.
  EXPECT_EQ(std::distance(fs::directory_iterator(sandbox.vault), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace brelto::vault_doctor
