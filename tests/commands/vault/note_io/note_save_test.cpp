// The editor's save on real vault folders: new notes and folders, an
// unchanged note left alone, the write tripwire with its audit, the audit
// of accepted saves, failures that leave no trace, and every way a path or
// a vault could reach outside the vaults the user registered.

#include "commands/vault/note_io/note_save.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "note_io_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/vault_marks.hpp"
#include "vault_doctor/audit.hpp"
#include "vault_doctor/fingerprint.hpp"

namespace brelto::commands::testing {
namespace {

class NoteSaveTest : public NoteIoTest {
 protected:
  Status save(const std::string& path, const std::string& content,
              const std::optional<std::string>& vault_path = std::nullopt) {
    return save_note_content(doctor_root_, path, content, vault_path, self_writes_);
  }
};

TEST_F(NoteSaveTest, ASaveToANewPathCreatesTheNoteAndItsFolders) {
  ASSERT_TRUE(save("Projects/2026/plan.md", "# Plan\n\nsteps\n"));
  const fs::path note = active_ / "Projects" / "2026" / "plan.md";
  const std::string text = read_text_file(note);
  EXPECT_NE(text.find("_modified: "), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("# Plan\n\nsteps\n")) << text;
  EXPECT_TRUE(self_writes_.contains(note));
  // An ordinary save is not worth an audit line.
  EXPECT_TRUE(audit_lines(*doctor_root_).empty());
}

TEST_F(NoteSaveTest, AnUnchangedNoteIsNotRewrittenYetCountsAsSaved) {
  const fs::path note = active_ / "same.md";
  const std::string text = "---\n_modified: 2020-01-01T00:00:00+00:00\n---\n# Same\n";
  write_text_file(note, text);
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
  fs::last_write_time(note, old_time);

  ASSERT_TRUE(save("same.md", text));
  EXPECT_EQ(read_text_file(note), text);
  EXPECT_EQ(fs::last_write_time(note), old_time);
  EXPECT_TRUE(self_writes_.contains(note));
}

TEST_F(NoteSaveTest, ATripwireRefusalIsAuditedKeptAndNotRecorded) {
  const fs::path note = active_ / "runaway.md";
  write_text_file(note, "# Runaway\n\nshort\n");
  auto saved = save("runaway.md", runaway_text());
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("brelto_tripwire:")) << saved.error();
  EXPECT_EQ(read_text_file(note), "# Runaway\n\nshort\n");
  EXPECT_FALSE(self_writes_.contains(note));

  const auto lines = audit_lines(*doctor_root_);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].origin, "editor");
  EXPECT_EQ(lines[0].verdict, "refuse");
  EXPECT_EQ(lines[0].path, note.string());
  EXPECT_EQ(lines[0].detail, saved.error());
  const auto copies = files_in(vault_doctor::refused_dir(*doctor_root_));
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(read_text_file(copies[0]), runaway_text());
}

TEST_F(NoteSaveTest, AnAcceptedSaveWorthAuditingLeavesAnAllowLineWithThePageText) {
  const std::string text = large_text(70000);
  ASSERT_TRUE(save("big.md", text));
  const auto lines = audit_lines(*doctor_root_);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].origin, "editor");
  EXPECT_EQ(lines[0].verdict, "allow");
  EXPECT_EQ(lines[0].path, (active_ / "big.md").string());
  // The text as the page sent it, not the stamped one.
  EXPECT_EQ(lines[0].bytes_after, text.size());
  EXPECT_EQ(lines[0].bytes_before, 0u);
}

TEST_F(NoteSaveTest, WithoutTheDoctorFolderSavesSucceedUnaudited) {
  doctor_root_.reset();
  const fs::path note = active_ / "runaway.md";
  write_text_file(note, "short");
  ASSERT_TRUE(save("big.md", large_text(70000)));
  EXPECT_TRUE(self_writes_.contains(active_ / "big.md"));
  EXPECT_TRUE(save("runaway.md", runaway_text()).error().starts_with("brelto_tripwire:"));
  EXPECT_FALSE(fs::exists(tmp_ / "appdata"));
}

TEST_F(NoteSaveTest, AReadOnlyNoteIsRefusedWithoutAuditOrSelfWrite) {
  const fs::path note = active_ / "locked.md";
  write_text_file(note, "locked");
  fs::permissions(note, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  auto saved = save("locked.md", large_text(70000));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "File is read-only: " + note.string());
  EXPECT_EQ(read_text_file(note), "locked");
  EXPECT_FALSE(fs::exists(*doctor_root_));
  EXPECT_FALSE(self_writes_.contains(note));
}

// Every way a path or a vault could reach outside the registered vaults is
// a row of the command refusal table.
TEST_F(NoteSaveTest, WithoutAnActiveVaultOnlyARegisteredVaultIsWritten) {
  register_vaults({other_.string()}, std::nullopt);
  ASSERT_TRUE(save("n.md", "x", other_.string()));
  EXPECT_TRUE(fs::exists(other_ / "n.md"));
}

TEST_F(NoteSaveTest, AnAbsolutePathInAnotherRegisteredVaultIsSavedThere) {
  const fs::path note = other_ / "o.md";
  ASSERT_TRUE(save(note.string(), "# Other\n"));
  EXPECT_TRUE(read_text_file(note).ends_with("# Other\n"));
  EXPECT_TRUE(self_writes_.contains(note));
}

// The next search must find what was saved, and the next listing read it
// again, however the note was named; a refused save marks nothing.
TEST_F(NoteSaveTest, ASaveMarksTheNoteForBothCaches) {
  using test_support::expected_marks;
  using test_support::take_vault_marks;
  const fs::path note = active_ / "Pond" / "lily.md";
  struct Case {
    std::string path;
    std::optional<std::string> vault_path;
  };
  const std::vector<Case> cases = {
      {"Pond/lily.md", std::nullopt},
      {"Pond/./../Pond/lily.md", active_.string()},
      {note.string(), std::nullopt},
  };
  take_vault_marks(active_);
  for (const auto& c : cases) {
    ASSERT_TRUE(save(c.path, "# Lily\n\npond " + c.path + "\n", c.vault_path)) << c.path;
    EXPECT_EQ(take_vault_marks(active_), expected_marks({note}, {"pond/lily.md"})) << c.path;
  }
  ASSERT_FALSE(save("Pond/lily.md", runaway_text()));
  EXPECT_EQ(take_vault_marks(active_), test_support::VaultMarks{});
}

// The guarded save of a checked note path: an ordinary save leaves no
// trace, the allow and refuse lines with the refused copy, the self-write
// record after a successful save only, and failures of the audit that never
// touch the save.
class WriteNoteGuardedTest : public NoteIoTest {
 protected:
  fs::path note_at(const fs::path& relative, std::string_view text) const {
    const auto path = active_ / relative;
    write_text_file(path, text);
    return path;
  }
};

constexpr std::string_view kAuditTarget = "brelto_lib::vault_doctor::audit";

std::string backslashes(std::size_t count) { return std::string(count, '\\'); }

// A note whose only problem is one runaway escape of `count` backslashes.
std::string runaway_note(std::size_t count) { return "# Plan\n\nSome " + backslashes(count) + "*bold* text.\n"; }

// A text the tripwire refuses over a small note: a runaway escape the old
// text did not have.
std::string refused_text() { return "# Plan\n\n" + backslashes(600) + "*bold*\n"; }

// Text without runs: "abab..." of the given length.
std::string filler(std::size_t length) {
  std::string text;
  text.reserve(length);
  for (std::size_t i = 0; i < length; ++i) text += (i % 2 == 0) ? 'a' : 'b';
  return text;
}

TEST_F(WriteNoteGuardedTest, AnOrdinarySaveLeavesNoTraceButIsTheAppsOwnWrite) {
  const auto note = note_at("a.md", "# A\n\nold\n");
  ASSERT_TRUE(write_note_guarded(doctor_root_, note, "# A\n\nnew\n", self_writes_));
  EXPECT_NE(read_text_file(note).find("new"), std::string::npos);
  EXPECT_FALSE(fs::exists(*doctor_root_));
  EXPECT_TRUE(self_writes_.contains(note));
}

TEST_F(WriteNoteGuardedTest, ARefusedSaveIsKeptAuditedAndReturnedUnchanged) {
  test_support::ScopedLogCapture log;
  const std::string old_text = "# Plan\n\nshort\n";
  const auto note = note_at("Plan + Ideas.md", old_text);

  auto saved = write_note_guarded(doctor_root_, note, refused_text(), self_writes_);

  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("brelto_tripwire: escape-explosion ")) << saved.error();
  EXPECT_EQ(read_text_file(note), old_text);
  EXPECT_FALSE(self_writes_.contains(note));

  const auto copies = files_in(vault_doctor::refused_dir(*doctor_root_));
  ASSERT_EQ(copies.size(), 1u);
  const std::string name = copies[0].filename().string();
  EXPECT_EQ(name.size(), 19 + std::string("-Plan___Ideas.refused.md").size()) << name;
  EXPECT_TRUE(name.ends_with("Z-Plan___Ideas.refused.md")) << name;
  EXPECT_EQ(read_text_file(copies[0]), refused_text());

  const auto lines = audit_lines(*doctor_root_);
  ASSERT_EQ(lines.size(), 1u);
  const vault_doctor::AuditEntry& entry = lines[0];
  EXPECT_EQ(entry.origin, "editor");
  EXPECT_EQ(entry.path, note.string());
  EXPECT_EQ(entry.verdict, "refuse");
  EXPECT_EQ(entry.bytes_before, old_text.size());
  EXPECT_EQ(entry.bytes_after, refused_text().size());
  EXPECT_EQ(entry.fingerprint_before, vault_doctor::content_fingerprint_text(old_text));
  EXPECT_EQ(entry.fingerprint_after, std::nullopt);
  EXPECT_EQ(entry.runaway_escape_run, 600u);
  EXPECT_EQ(entry.longest_run, 600u);
  EXPECT_EQ(entry.detail, saved.error());
  EXPECT_EQ(log.messages(kAuditTarget),
            std::vector<std::string>{"[doctor] refused write copy kept at " + copies[0].string()});
}

TEST_F(WriteNoteGuardedTest, TheLineOnDiskIsCompactWithNullFingerprintsAndNoDetailForAnAllow) {
  const auto note = active_ / "big.md";
  const std::string text = filler(70000);  // a first save that is large, no old file
  ASSERT_TRUE(write_note_guarded(doctor_root_, note, text, self_writes_));
  const auto days = files_in(vault_doctor::audit_dir(*doctor_root_));
  ASSERT_EQ(days.size(), 1u);
  const std::string line = read_text_file(days[0]);
  const auto entry = audit_lines(*doctor_root_).at(0);
  EXPECT_EQ(line, R"({"at":")" + entry.at + R"(","origin":"editor","path":")" + note.string() +
                      R"(","verdict":"allow","bytes_before":0,"bytes_after":70000,"fingerprint_before":null,)"
                      R"("fingerprint_after":")" + vault_doctor::content_fingerprint_text(text) +
                      R"(","longest_run":1,"runaway_escape_run":0})" "\n");
  EXPECT_TRUE(entry.at.ends_with("+00:00")) << entry.at;
  EXPECT_EQ(days[0].filename().string(), entry.at.substr(0, 10) + ".jsonl");
  EXPECT_TRUE(self_writes_.contains(note));
}

TEST_F(WriteNoteGuardedTest, AnUnchangedSaveOfARunawayNoteIsStillAudited) {
  // The note on disk already has the runaway escape, so the tripwire lets
  // the save through; the library writes nothing for an unchanged text.
  const std::string text = runaway_note(600);
  const auto note = note_at("runaway.md", text);
  ASSERT_TRUE(write_note_guarded(doctor_root_, note, text, self_writes_));
  EXPECT_EQ(read_text_file(note), text);
  const auto lines = audit_lines(*doctor_root_);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].verdict, "allow");
  EXPECT_EQ(lines[0].runaway_escape_run, 600u);
  EXPECT_EQ(lines[0].fingerprint_before, vault_doctor::content_fingerprint_text(text));
  EXPECT_EQ(lines[0].fingerprint_after, vault_doctor::content_fingerprint_text(text));
  EXPECT_EQ(lines[0].detail, std::nullopt);
}

TEST_F(WriteNoteGuardedTest, FailuresOtherThanTheTripwireAreNotAudited) {
  write_text_file(active_ / "not-a-folder", "a file");
  const auto note = active_ / "not-a-folder" / "a.md";
  auto saved = write_note_guarded(doctor_root_, note, filler(70000), self_writes_);
  ASSERT_FALSE(saved);
  EXPECT_FALSE(vault_doctor::is_tripwire_refusal(saved.error())) << saved.error();
  EXPECT_FALSE(fs::exists(*doctor_root_));
  EXPECT_FALSE(self_writes_.contains(note));
}

TEST_F(WriteNoteGuardedTest, WithoutADoctorRootNothingIsAuditedAndTheResultStands) {
  const auto note = note_at("a.md", "# A\n");
  auto refused = write_note_guarded(std::nullopt, note, refused_text(), self_writes_);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(vault_doctor::is_tripwire_refusal(refused.error()));
  ASSERT_TRUE(write_note_guarded(std::nullopt, note, filler(70000), self_writes_));
  EXPECT_TRUE(self_writes_.contains(note));
  EXPECT_FALSE(fs::exists(*doctor_root_));
}

TEST_F(WriteNoteGuardedTest, AFileWhereTheAuditFolderBelongsCostsOneWarningAndNotTheSave) {
  test_support::ScopedLogCapture log;
  write_text_file(vault_doctor::audit_dir(*doctor_root_), "in the way");
  const auto note = active_ / "big.md";
  ASSERT_TRUE(write_note_guarded(doctor_root_, note, filler(70000), self_writes_));
  EXPECT_NE(read_text_file(note).find(filler(70000)), std::string::npos);
  const auto warnings = log.messages(kAuditTarget);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("[doctor] cannot create the audit dir " +
                                      vault_doctor::audit_dir(*doctor_root_).string() + ": "))
      << warnings[0];
  EXPECT_TRUE(self_writes_.contains(note));
}

}  // namespace
}  // namespace brelto::commands::testing
