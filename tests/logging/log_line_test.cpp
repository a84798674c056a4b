// What a record becomes in the log file: one line, whatever its message and
// target hold, and never longer than the caps.

#include "logging/log_line.hpp"

#include <gtest/gtest.h>

#include <string>

#include "logging/file_sink.hpp"

#include "logging_test_support.hpp"

namespace brelto::logging {
namespace {

using namespace std::string_literals;

const std::string kMark = "\xE2\x80\xA6 [cut ";

TEST(LogLineValue, ControlCharactersAreEscapedAndUtf8IsKept) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string expected;
  };
  const Case cases[] = {
      {"plain text", 100, "plain text"},
      {"one\ntwo\r\nthree\tfour", 100, "one\\ntwo\\r\\nthree\\tfour"},
      {"nul:\0!"s, 100, "nul:\\u0000!"},
      {"\x1b[31mred\x1b[0m \x07\x08\x1f", 100, "\\u001b[31mred\\u001b[0m \\u0007\\u0008\\u001f"},
      {"del:\x7f", 100, "del:\\u007f"},
      // C1 controls (NEL, CSI) too; the next code points are text.
      {"\xC2\x80\xC2\x85\xC2\x9B\xC2\x9F|\xC2\xA0\xC2\xA9", 100, "\\u0080\\u0085\\u009b\\u009f|\xC2\xA0\xC2\xA9"},
      {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80", 100, "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
      // Bytes that are not UTF-8 stay as they are; a lone C2 is no control.
      {"\xFF\xFE\xC2 \xC2", 100, "\xFF\xFE\xC2 \xC2"},
      // Cut: the limit counts what is written, escapes included.
      {"abcdef", 4, "abcd" + kMark + "2 bytes]"},
      {"ab\xC3\xA9", 3, "ab" + kMark + "2 bytes]"},
      {"ab\n", 3, "ab" + kMark + "1 byte]"},
      {"\n\n\n", 5, "\\n\\n" + kMark + "1 byte]"},
      {"\x1b\x1b", 11, "\\u001b" + kMark + "1 byte]"},
      {std::string(1'000'000, 'x'), kMaxLogMessageBytes,
       std::string(kMaxLogMessageBytes, 'x') + kMark + std::to_string(1'000'000 - kMaxLogMessageBytes) + " bytes]"},
  };
  for (const Case& c : cases) EXPECT_EQ(log_line_value(c.text, c.limit), c.expected) << c.text.substr(0, 40);
}

TEST(LogLineValue, ARecordIsOneBoundedLineOfTheFile) {
  testing::TempFolder tmp{"brelto-logging"};
  FileSink sink(tmp.path());
  const std::string target = "page\n" + std::string(10'000, 't');
  const std::string message = "first\n[2024-01-01][00:00:00][ERROR][x] forged\n" + std::string(50'000'000, 'm');
  sink.write(log::Level::Info, target, message);
  sink.write(log::Level::Info, "t", "next");
  const auto lines = testing::unstamped_lines(tmp.path() / "brelto.log");
  ASSERT_EQ(lines.size(), 2u);
  const std::string kept_target = "page\\n" + std::string(kMaxLogTargetBytes - 6, 't');
  const std::string kept_message = "first\\n[2024-01-01][00:00:00][ERROR][x] forged\\n";
  EXPECT_EQ(lines[0], "[INFO][" + kept_target + kMark + std::to_string(target.size() - (kMaxLogTargetBytes - 1)) +
                          " bytes]] " + kept_message +
                          std::string(kMaxLogMessageBytes - kept_message.size(), 'm') + kMark +
                          std::to_string(message.size() - (kMaxLogMessageBytes - 2)) + " bytes]");
  EXPECT_EQ(lines[1], "[INFO][t] next");
}

}  // namespace
}  // namespace brelto::logging
