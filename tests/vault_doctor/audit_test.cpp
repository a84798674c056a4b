// The write audit on real temp vaults: which accepted writes leave a line,
// the refused copies and their names, and the refusal marker. The editor's
// guarded save, which calls it, is tested with the note save.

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
#include "vault_doctor/paths.hpp"

namespace brelto::vault_doctor {
namespace {

namespace fs = std::filesystem;
using test::backslashes;
using test_support::ScopedLogCapture;
using test::DoctorSandbox;
using test_support::read_text_file;
using test_support::write_text_file;

constexpr std::string_view kAuditTarget = "brelto_lib::vault_doctor::audit";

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
  ScopedLogCapture log;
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
