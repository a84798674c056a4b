// Reading the audit back, newest first: day files from the newest, lines
// from the last, the limits, and lines and files that do not belong.

#include "vault_doctor/audit_tail.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.hpp"
#include "repair_test_support.hpp"
#include "support/temp_folder.hpp"
#include "vault_doctor/audit_entry_record.hpp"
#include "vault_doctor/paths.hpp"

namespace brelto::vault_doctor {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedLogCapture;
using test_support::TempFolder;
using test_support::write_text_file;

// An audit line whose path tells where it came from.
std::string line(const std::string& path) {
  return R"({"at":"2025-03-04T05:06:07+00:00","origin":"editor","path":")" + path +
         R"(","verdict":"allow","bytes_before":0,"bytes_after":70000,"fingerprint_before":null,)"
         R"("fingerprint_after":"cbf29ce484222325","longest_run":1,"runaway_escape_run":0})";
}

std::string lines(const std::string& prefix, int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += line(prefix + std::to_string(i)) + "\n";
  return text;
}

std::vector<std::string> paths_of(const std::vector<AuditEntry>& entries) {
  std::vector<std::string> paths;
  for (const auto& entry : entries) paths.push_back(entry.path);
  return paths;
}

struct AuditFolder {
  TempFolder tmp{"brelto-audit-tail"};
  fs::path root = tmp.path();
  fs::path dir = audit_dir(root);

  void day(const std::string& name, const std::string& text) const { write_text_file(dir / name, text); }
};

TEST(AuditTail, WithoutAFolderOrADoctorRootTheTailIsEmpty) {
  AuditFolder audit;
  auto none = read_audit_tail(audit.root, 50);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  auto unset = doctor_audit_tail(std::nullopt, 10);
  ASSERT_TRUE(unset);
  EXPECT_TRUE(unset->empty());
}

TEST(AuditTail, AFileWhereTheFolderBelongsFailsTheRead) {
  AuditFolder audit;
  write_text_file(audit.dir, "not a folder");
  auto tail = read_audit_tail(audit.root, 50);
  ASSERT_FALSE(tail);
  EXPECT_EQ(tail.error(), "Failed to read " + audit.dir.string() + ": Not a directory");
}

TEST(AuditTail, NewestDayFirstAndLastLineFirst) {
  AuditFolder audit;
  audit.day("2025-03-03.jsonl", lines("mar3-", 2));
  audit.day("2025-03-04.jsonl", lines("mar4-", 3));
  auto tail = read_audit_tail(audit.root, 100);
  ASSERT_TRUE(tail) << tail.error();
  EXPECT_EQ(paths_of(*tail), (std::vector<std::string>{"mar4-3", "mar4-2", "mar4-1", "mar3-2", "mar3-1"}));
}

TEST(AuditTail, OnlyFilesWithTheExtensionJsonlAreDayFiles) {
  AuditFolder audit;
  audit.day("2025-03-04.jsonl", lines("day-", 1));
  for (const char* other : {"2025-03-05.JSONL", "2025-03-05.json", "2025-03-05.jsonl.tmp", ".jsonl"}) {
    audit.day(other, lines(other, 1));
  }
  auto tail = read_audit_tail(audit.root, 100);
  ASSERT_TRUE(tail) << tail.error();
  EXPECT_EQ(paths_of(*tail), std::vector<std::string>{"day-1"});
}

TEST(AuditTail, TheLimitIsFiftyByDefaultAndAtMostFiveHundred) {
  struct Case {
    std::optional<std::uint64_t> limit;
    std::size_t expected;
  };
  for (const Case c : {Case{std::nullopt, 50}, Case{0, 0}, Case{3, 3}, Case{500, 500}, Case{10000, 500}}) {
    EXPECT_EQ(effective_audit_limit(c.limit), c.expected);
  }
  AuditFolder audit;
  audit.day("2025-03-03.jsonl", lines("old-", 400));
  audit.day("2025-03-04.jsonl", lines("new-", 300));
  for (const Case c : {Case{std::nullopt, 50}, Case{0, 0}, Case{302, 302}, Case{10000, 500}}) {
    auto tail = doctor_audit_tail(audit.root, c.limit);
    ASSERT_TRUE(tail) << tail.error();
    EXPECT_EQ(tail->size(), c.expected);
  }
  auto across = doctor_audit_tail(audit.root, 302);
  EXPECT_EQ(across->at(299).path, "new-1");
  EXPECT_EQ(across->at(301).path, "old-399");
}

TEST(AuditTail, BlankLinesAreSkippedSilentlyAndBadLinesWithAWarning) {
  ScopedLogCapture log;
  AuditFolder audit;
  audit.day("2025-03-04.jsonl", line("first") + "\r\n" + "\n" + "   \t\n" + "{}\n" + "not json\n" +
                                    line("second") + "\r\n");
  auto tail = read_audit_tail(audit.root, 50);
  ASSERT_TRUE(tail) << tail.error();
  EXPECT_EQ(paths_of(*tail), (std::vector<std::string>{"second", "first"}));
  const auto warnings = log.messages("brelto_lib::vault_doctor::audit");
  ASSERT_EQ(warnings.size(), 2u);
  const std::string file = (audit.dir / "2025-03-04.jsonl").string();
  EXPECT_TRUE(warnings[0].starts_with("[doctor] unreadable audit line in " + file + ": expected ")) << warnings[0];
  EXPECT_EQ(warnings[1], "[doctor] unreadable audit line in " + file + ": missing field `at` at line 1 column 2");
}

TEST(AuditTail, LinesAreReadByTheirKeys) {
  AuditFolder audit;
  const std::string with_extra = R"({"extra":{"deep":[1,2]},"at":"t","origin":"editor","path":"p","verdict":"refuse",)"
                                 R"("bytes_before":1,"bytes_after":2,"longest_run":3,"runaway_escape_run":4,)"
                                 R"("fingerprint_after":null,"detail":"brelto_tripwire: x"})";
  const std::string duplicate = R"({"at":"t","at":"u","origin":"editor","path":"dup","verdict":"allow",)"
                                R"("bytes_before":1,"bytes_after":2,"longest_run":3,"runaway_escape_run":4})";
  const std::string negative = R"({"at":"t","origin":"editor","path":"neg","verdict":"allow",)"
                               R"("bytes_before":-1,"bytes_after":2,"longest_run":3,"runaway_escape_run":4})";
  audit.day("2025-03-04.jsonl", with_extra + "\n" + duplicate + "\n" + negative + "\n");
  auto tail = read_audit_tail(audit.root, 50);
  ASSERT_TRUE(tail) << tail.error();
  ASSERT_EQ(tail->size(), 1u);
  const AuditEntry& entry = tail->front();
  EXPECT_EQ(entry.path, "p");
  EXPECT_EQ(entry.fingerprint_before, std::nullopt);
  EXPECT_EQ(entry.fingerprint_after, std::nullopt);
  EXPECT_EQ(entry.detail, "brelto_tripwire: x");
  EXPECT_EQ(json::write_compact(*tail),
            R"([{"at":"t","origin":"editor","path":"p","verdict":"refuse","bytes_before":1,"bytes_after":2,)"
            R"("fingerprint_before":null,"fingerprint_after":null,"longest_run":3,"runaway_escape_run":4,)"
            R"("detail":"brelto_tripwire: x"}])");
}

TEST(AuditTail, ADayFileThatIsNotUtf8FailsOnceTheReadingReachesIt) {
  AuditFolder audit;
  audit.day("2025-03-03.jsonl", line("old") + "\n\xff\xfe\n");
  audit.day("2025-03-04.jsonl", lines("new-", 2));
  const std::string failure =
      "Failed to read " + (audit.dir / "2025-03-03.jsonl").string() + ": stream did not contain valid UTF-8";
  struct Case {
    std::size_t limit;
    bool fails;
  };
  // Filled before the newer file's last line: never reached. Filled by that
  // last line exactly: noticed at the first line of the older file, which
  // is read first.
  for (const Case c : {Case{1, false}, Case{2, true}, Case{3, true}}) {
    auto tail = read_audit_tail(audit.root, c.limit);
    EXPECT_EQ(!tail, c.fails) << c.limit;
    if (!tail) {
      EXPECT_EQ(tail.error(), failure);
    }
  }
}

TEST(AuditTail, ALimitOfZeroStillReadsTheNewestDayFile) {
  AuditFolder audit;
  audit.day("2025-03-04.jsonl", "\xff\n");
  auto tail = read_audit_tail(audit.root, 0);
  ASSERT_FALSE(tail);
  EXPECT_TRUE(tail.error().starts_with("Failed to read ")) << tail.error();
}

}  // namespace
}  // namespace brelto::vault_doctor
