// The note health snapshot: the measurements of one note.

#include "vault_doctor/health.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "support/temp_folder.hpp"
#include "vault_doctor/health_record.hpp"

namespace brelto::vault_doctor {
namespace {

namespace fs = std::filesystem;
using test_support::read_text_file;
using test_support::TempFolder;
using test_support::write_text_file;

TEST(MeasureNoteHealth, MeasuresTheRawBytesAndTheTextReadFromThem) {
  struct Case {
    std::string bytes;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"",
       R"({"bytes":0,"fingerprint":"cbf29ce484222325","health":{"bytes":0,"chars":0,"max_line_len":0,)"
       R"("longest_run":0,"run_char":"","runaway_escape_run":0}})"},
      {"abc",
       R"({"bytes":3,"fingerprint":"e71fa2190541574b","health":{"bytes":3,"chars":3,"max_line_len":3,)"
       R"("longest_run":1,"run_char":"a","runaway_escape_run":0}})"},
      {"aaa\n",
       R"({"bytes":4,"fingerprint":"f5214683ea90f478","health":{"bytes":4,"chars":4,"max_line_len":3,)"
       R"("longest_run":3,"run_char":"a","runaway_escape_run":0}})"},
      // One byte that is not UTF-8 is measured as U+FFFD, three bytes.
      {"\xff",
       R"({"bytes":1,"fingerprint":"af64724c8602eb6e","health":{"bytes":3,"chars":1,"max_line_len":1,)"
       R"("longest_run":1,"run_char":")" "\xef\xbf\xbd" R"(","runaway_escape_run":0}})"},
  };
  TempFolder tmp;
  for (const auto& c : cases) {
    const auto note = tmp / "note.md";
    write_text_file(note, c.bytes);
    auto snapshot = measure_note_health(note);
    ASSERT_TRUE(snapshot) << snapshot.error();
    EXPECT_EQ(json::write_compact(*snapshot), c.expected);
  }
}

TEST(MeasureNoteHealth, AFileThatCannotBeReadIsNamed) {
  TempFolder tmp;
  auto missing = measure_note_health(tmp / "missing.md");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Failed to read " + (tmp / "missing.md").string() + ": No such file or directory");
  fs::create_directories(tmp / "folder.md");
  auto folder = measure_note_health(tmp / "folder.md");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Failed to read " + (tmp / "folder.md").string() + ": Is a directory");
}

}  // namespace
}  // namespace brelto::vault_doctor
