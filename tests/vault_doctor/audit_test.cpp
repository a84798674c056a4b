// The write audit on real temp vaults: which saves leave a line, the allow
// and refuse lines with the refused copy, the self-write record after a
// successful save only, and failures of the audit that never touch the save.

#include "vault_doctor/audit.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "note_file/tripwire.hpp"
#include "repair_test_support.hpp"
#include "support/temp_folder.hpp"
#include "vault_doctor/audit_entry.hpp"
#include "vault_doctor/audit_entry_record.hpp"
#include "vault_doctor/fingerprint.hpp"
#include "vault_doctor/paths.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::vault_doctor {
namespace {

namespace fs = std::filesystem;
using test::backslashes;
using test::CapturedLog;
using test::DoctorSandbox;
using test_support::read_text_file;
using test_support::write_text_file;

constexpr std::string_view kAuditTarget = "brelto_lib::vault_doctor::audit";

// A self-write registry whose clock stands still, so a record never
// expires during the test.
struct FrozenSelfWrites {
  vault_watcher::SelfWriteRegistry registry{[] { return std::chrono::steady_clock::time_point{}; }};
};

std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Every line of every day file, parsed.
std::vector<AuditEntry> audit_lines(const fs::path& doctor_root) {
  std::vector<AuditEntry> entries;
  for (const auto& file : files_in(audit_dir(doctor_root))) {
    const std::string text = read_text_file(file);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      auto entry = json::read<AuditEntry>(std::string_view(text).substr(start, end - start));
      EXPECT_TRUE(entry) << entry.error();
      if (entry) entries.push_back(*entry);
    }
    EXPECT_EQ(start, text.size()) << "a line without its line feed in " << file;
  }
  return entries;
}

// Text without runs: "abab..." of the given length.
std::string filler(std::size_t length) {
  std::string text;
  text.reserve(length);
  for (std::size_t i = 0; i < length; ++i) text += (i % 2 == 0) ? 'a' : 'b';
  return text;
}

// A text the tripwire refuses over a small note: a runaway escape the old
// text did not have.
std::string refused_text() { return "# Plan\n\n" + backslashes(600) + "*bold*\n"; }

TEST(WriteNoteGuarded, AnOrdinarySaveLeavesNoTraceButIsTheAppsOwnWrite) {
  DoctorSandbox sandbox;
  FrozenSelfWrites self_writes;
  const auto note = sandbox.note("a.md", "# A\n\nold\n");
  ASSERT_TRUE(write_note_guarded(sandbox.doctor_root, note, "# A\n\nnew\n", self_writes.registry));
  EXPECT_NE(read_text_file(note).find("new"), std::string::npos);
  EXPECT_FALSE(fs::exists(sandbox.doctor_root));
  EXPECT_TRUE(self_writes.registry.contains(note));
}

TEST(WriteNoteGuarded, ARefusedSaveIsKeptAuditedAndReturnedUnchanged) {
  DoctorSandbox sandbox;
  FrozenSelfWrites self_writes;
  CapturedLog log;
  const std::string old_text = "# Plan\n\nshort\n";
  const auto note = sandbox.note("Plan + Ideas.md", old_text);

  auto saved = write_note_guarded(sandbox.doctor_root, note, refused_text(), self_writes.registry);

  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("brelto_tripwire: escape-explosion ")) << saved.error();
  EXPECT_EQ(read_text_file(note), old_text);
  EXPECT_FALSE(self_writes.registry.contains(note));

  const auto copies = files_in(refused_dir(sandbox.doctor_root));
  ASSERT_EQ(copies.size(), 1u);
  const std::string name = copies[0].filename().string();
  EXPECT_EQ(name.size(), 19 + std::string("-Plan___Ideas.refused.md").size()) << name;
  EXPECT_TRUE(name.ends_with("Z-Plan___Ideas.refused.md")) << name;
  EXPECT_EQ(read_text_file(copies[0]), refused_text());

  const auto lines = audit_lines(sandbox.doctor_root);
  ASSERT_EQ(lines.size(), 1u);
  const AuditEntry& entry = lines[0];
  EXPECT_EQ(entry.origin, "editor");
  EXPECT_EQ(entry.path, note.string());
  EXPECT_EQ(entry.verdict, "refuse");
  EXPECT_EQ(entry.bytes_before, old_text.size());
  EXPECT_EQ(entry.bytes_after, refused_text().size());
  EXPECT_EQ(entry.fingerprint_before, content_fingerprint_text(old_text));
  EXPECT_EQ(entry.fingerprint_after, std::nullopt);
  EXPECT_EQ(entry.runaway_escape_run, 600u);
  EXPECT_EQ(entry.longest_run, 600u);
  EXPECT_EQ(entry.detail, saved.error());
  EXPECT_EQ(log.messages(kAuditTarget),
            std::vector<std::string>{"[doctor] refused write copy kept at " + copies[0].string()});
}

TEST(WriteNoteGuarded, TheLineOnDiskIsCompactWithNullFingerprintsAndNoDetailForAnAllow) {
  DoctorSandbox sandbox;
  FrozenSelfWrites self_writes;
  const auto note = sandbox.vault / "big.md";
  const std::string text = filler(70000);  // a first save that is large, no old file
  ASSERT_TRUE(write_note_guarded(sandbox.doctor_root, note, text, self_writes.registry));
  const auto days = files_in(audit_dir(sandbox.doctor_root));
  ASSERT_EQ(days.size(), 1u);
  const std::string line = read_text_file(days[0]);
  const auto entry = audit_lines(sandbox.doctor_root).at(0);
  EXPECT_EQ(line, R"({"at":")" + entry.at + R"(","origin":"editor","path":")" + note.string() +
                      R"(","verdict":"allow","bytes_before":0,"bytes_after":70000,"fingerprint_before":null,)"
                      R"("fingerprint_after":")" + content_fingerprint_text(text) +
                      R"(","longest_run":1,"runaway_escape_run":0})" "\n");
  EXPECT_TRUE(entry.at.ends_with("+00:00")) << entry.at;
  EXPECT_EQ(days[0].filename().string(), entry.at.substr(0, 10) + ".jsonl");
  EXPECT_TRUE(self_writes.registry.contains(note));
}

TEST(WriteNoteGuarded, AnUnchangedSaveOfARunawayNoteIsStillAudited) {
  // The note on disk already has the runaway escape, so the tripwire lets
  // the save through; the library writes nothing for an unchanged text.
  DoctorSandbox sandbox;
  FrozenSelfWrites self_writes;
  const std::string text = test::runaway_note(600);
  const auto note = sandbox.note("runaway.md", text);
  ASSERT_TRUE(write_note_guarded(sandbox.doctor_root, note, text, self_writes.registry));
  EXPECT_EQ(read_text_file(note), text);
  const auto lines = audit_lines(sandbox.doctor_root);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].verdict, "allow");
  EXPECT_EQ(lines[0].runaway_escape_run, 600u);
  EXPECT_EQ(lines[0].fingerprint_before, content_fingerprint_text(text));
  EXPECT_EQ(lines[0].fingerprint_after, content_fingerprint_text(text));
  EXPECT_EQ(lines[0].detail, std::nullopt);
}

TEST(WriteNoteGuarded, FailuresOtherThanTheTripwireAreNotAudited) {
  DoctorSandbox sandbox;
  FrozenSelfWrites self_writes;
  write_text_file(sandbox.vault / "not-a-folder", "a file");
  const auto note = sandbox.vault / "not-a-folder" / "a.md";
  auto saved = write_note_guarded(sandbox.doctor_root, note, filler(70000), self_writes.registry);
  ASSERT_FALSE(saved);
  EXPECT_FALSE(is_tripwire_refusal(saved.error())) << saved.error();
  EXPECT_FALSE(fs::exists(sandbox.doctor_root));
  EXPECT_FALSE(self_writes.registry.contains(note));
}

TEST(WriteNoteGuarded, WithoutADoctorRootNothingIsAuditedAndTheResultStands) {
  DoctorSandbox sandbox;
  FrozenSelfWrites self_writes;
  const auto note = sandbox.note("a.md", "# A\n");
  auto refused = write_note_guarded(std::nullopt, note, refused_text(), self_writes.registry);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(is_tripwire_refusal(refused.error()));
  ASSERT_TRUE(write_note_guarded(std::nullopt, note, filler(70000), self_writes.registry));
  EXPECT_TRUE(self_writes.registry.contains(note));
  EXPECT_FALSE(fs::exists(sandbox.doctor_root));
}

TEST(WriteNoteGuarded, AFileWhereTheAuditFolderBelongsCostsOneWarningAndNotTheSave) {
  DoctorSandbox sandbox;
  FrozenSelfWrites self_writes;
  CapturedLog log;
  write_text_file(audit_dir(sandbox.doctor_root), "in the way");
  const auto note = sandbox.vault / "big.md";
  ASSERT_TRUE(write_note_guarded(sandbox.doctor_root, note, filler(70000), self_writes.registry));
  EXPECT_NE(read_text_file(note).find(filler(70000)), std::string::npos);
  const auto warnings = log.messages(kAuditTarget);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("[doctor] cannot create the audit dir " + audit_dir(sandbox.doctor_root).string() +
                                      ": "))
      << warnings[0];
  EXPECT_TRUE(self_writes.registry.contains(note));
}

TEST(AuditAllowedWrite, AuditsOnlyPathologicalTextOrGrowthAboveTheLimit) {
  struct Case {
    const char* what;
    std::optional<std::string> old_bytes;
    std::string new_text;
    bool audited;
  };
  const std::string old_two_lines = filler(131072) + "\n" + filler(131072);
  const std::vector<Case> cases = {
      {"a small note", "old", "new", false},
      {"a first save of 65,536 bytes", std::nullopt, filler(65536), true},
      {"a first save of 65,535 bytes", std::nullopt, filler(65535), false},
      {"growth of exactly 65,535 bytes", filler(100), filler(100 + 65535), false},
      {"growth of 65,536 bytes", filler(100), filler(100 + 65536), true},
      {"shrinking", filler(200000), "y", false},
      {"511 escapes", "x", backslashes(511) + "*", false},
      {"512 escapes", "x", backslashes(512) + "*", true},
      {"a run of 4,095", "x", std::string(4095, '-') + "\nab", false},
      {"a run of 4,096", "x", std::string(4096, '-') + "\nab", true},
      {"a line of 262,144 characters", old_two_lines, filler(262144), true},
      {"a line of 262,143 characters", old_two_lines, filler(262143), false},
  };
  for (const auto& c : cases) {
    DoctorSandbox sandbox;
    const auto note = sandbox.vault / "n.md";
    const auto old = c.old_bytes ? std::optional<std::string_view>(*c.old_bytes) : std::nullopt;
    const auto day_file = audit_allowed_write(sandbox.doctor_root, note, old, c.new_text, "editor");
    EXPECT_EQ(day_file.has_value(), c.audited) << c.what;
    EXPECT_EQ(fs::exists(sandbox.doctor_root), c.audited) << c.what;
    if (c.audited && day_file) {
      const auto lines = audit_lines(sandbox.doctor_root);
      ASSERT_EQ(lines.size(), 1u) << c.what;
      EXPECT_EQ(lines[0].bytes_before, c.old_bytes ? c.old_bytes->size() : 0u) << c.what;
      EXPECT_EQ(lines[0].fingerprint_before.has_value(), c.old_bytes.has_value()) << c.what;
    }
  }
}

TEST(KeepRefusedPayload, CopiesOfOneStemInOneMillisecondNeverReplaceEachOther) {
  DoctorSandbox sandbox;
  const auto at = test::fixed_time();
  const auto note = sandbox.vault / "Plan + Ideas.md";
  const auto first = keep_refused_payload(sandbox.doctor_root, note, "first", at);
  const auto second = keep_refused_payload(sandbox.doctor_root, note, "second", at);
  const auto third = keep_refused_payload(sandbox.doctor_root, note, "third", at);
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->filename(), "20250304T050607123Z-Plan___Ideas.refused.md");
  EXPECT_EQ(second->filename(), "20250304T050607123Z-1-Plan___Ideas.refused.md");
  EXPECT_EQ(third->filename(), "20250304T050607123Z-2-Plan___Ideas.refused.md");
  EXPECT_EQ(read_text_file(*first), "first");
  EXPECT_EQ(read_text_file(*second), "second");
  EXPECT_EQ(read_text_file(*third), "third");
}

TEST(KeepRefusedPayload, AFileWhereTheFolderBelongsIsLoggedAndNothingIsKept) {
  DoctorSandbox sandbox;
  CapturedLog log;
  write_text_file(refused_dir(sandbox.doctor_root), "in the way");
  EXPECT_EQ(keep_refused_payload(sandbox.doctor_root, sandbox.vault / "a.md", "x"), std::nullopt);
  const auto warnings = log.messages(kAuditTarget);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("[doctor] cannot create " + refused_dir(sandbox.doctor_root).string() + ": "))
      << warnings[0];
}

TEST(RefusedCopyStem, KeepsLettersDigitsUnderscoresAndHyphensOfAnyScript) {
  struct Case {
    const char* path;
    const char* stem;
  };
  for (const Case c : {Case{"/v/Plan + Ideas.md", "Plan___Ideas"}, Case{"/v/日本語 ノート.md", "日本語_ノート"},
                       Case{"/v/Ärger_ü-2.md", "Ärger_ü-2"}, Case{"/v/archive.tar.gz", "archive_tar"},
                       Case{"/v/.env", "_env"}, Case{"/v/draft.", "draft"}, Case{"/v/no extension", "no_extension"},
                       Case{"/v/sub/", "sub"}, Case{"/", "note"}, Case{"/v/..", "note"}}) {
    EXPECT_EQ(refused_copy_stem(c.path), c.stem) << c.path;
  }
}

TEST(IsTripwireRefusal, NeedsTheWholeMarkerAtTheStart) {
  EXPECT_TRUE(is_tripwire_refusal("brelto_tripwire:"));
  EXPECT_TRUE(is_tripwire_refusal("brelto_tripwire: escape-explosion {}"));
  EXPECT_FALSE(is_tripwire_refusal("brelto_tripwire"));
  EXPECT_FALSE(is_tripwire_refusal(" brelto_tripwire: x"));
  EXPECT_FALSE(is_tripwire_refusal("Failed to save /v/a.md: brelto_tripwire: x"));
}

}  // namespace
}  // namespace brelto::vault_doctor
