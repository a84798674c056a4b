/*
 * Exercises the note readers against real files in a temp folder: which paths are refused and with
 * what message, UTF-8 checking, byte-exact comparison, file times and the counting callback. Error
 * strings name the path as given, and links are followed to their target before the checks.
 */
#include "note_file/note_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "brelto-vault/note_file/note_file_test_support.hpp"
#include "support/file_times.hpp"

namespace brelto::vault {
namespace {

namespace fs = std::filesystem;
using namespace note_testing;

// Each test gets a fresh TempFolder named for this suite, in which it makes its files, links and
// pipes.
class NoteRead : public ::testing::Test {
 protected:
  TempFolder folder_{"brelto-note-read"};
};

TEST_F(NoteRead, ErrorsNameThePath) {
  fs::create_directory(folder_ / "dir");
  // A link to a missing target is reported like a missing file, and a link to a folder like a
  // folder, because the target decides.
  fs::create_symlink("nowhere.md", folder_ / "broken.md");
  fs::create_directory_symlink("dir", folder_ / "dirlink");
  struct Case {
    fs::path path;
    std::string expected;
  };
  const Case cases[] = {
      {folder_ / "missing.md", "File does not exist: " + (folder_ / "missing.md").string()},
      {folder_ / "broken.md", "File does not exist: " + (folder_ / "broken.md").string()},
      {folder_ / "dir", "Path is not a file: " + (folder_ / "dir").string()},
      {folder_ / "dirlink", "Path is not a file: " + (folder_ / "dirlink").string()},
  };
  for (const auto& c : cases) {
    auto read = note_file::read_note_text(c.path);
    ASSERT_FALSE(read.has_value()) << c.path;
    EXPECT_EQ(read.error(), c.expected);
  }
  // A NUL byte never reaches the system, which would read a shorter path.
  write_text_file(folder_ / "a", "short path");
  // The four-byte string keeps the NUL and the three characters after it; a call that stopped at
  // the NUL would open the existing file "a" instead.
  const fs::path with_nul = (folder_ / "a").string() + std::string("\0.md", 4);
  EXPECT_EQ(note_file::read_existing_file(with_nul).error(), "File does not exist: " + with_nul.string());
}

TEST_F(NoteRead, TextMustBeUtf8AndKeepsTheByteOrderMark) {
  write_text_file(folder_ / "bad.md", "ok \xC3\x28");
  EXPECT_EQ(note_file::read_note_text(folder_ / "bad.md").error(),
            "File is not valid UTF-8 text: " + (folder_ / "bad.md").string());
  // read_existing_file returns the raw bytes without the UTF-8 check that read_note_text adds.
  EXPECT_EQ(note_file::read_existing_file(folder_ / "bad.md").value(), "ok \xC3\x28");

  write_text_file(folder_ / "bom.md", "\xEF\xBB\xBF# Title");
  EXPECT_EQ(note_file::read_note_text(folder_ / "bom.md").value(), "\xEF\xBB\xBF# Title");
  fs::create_symlink("bom.md", folder_ / "link.md");
  EXPECT_EQ(note_file::read_note_text(folder_ / "link.md").value(), "\xEF\xBB\xBF# Title");
}

TEST_F(NoteRead, RegularUtf8FileRefusesOtherFilesWithoutWaiting) {
  write_text_file(folder_ / "ok.md", "caf\xC3\xA9");
  write_text_file(folder_ / "bad.md", "ok \xC3\x28");
  fs::create_directory(folder_ / "dir");
  fs::create_symlink("ok.md", folder_ / "link.md");
  ASSERT_EQ(::mkfifo((folder_ / "pipe.md").c_str(), 0600), 0);
  EXPECT_EQ(note_file::read_regular_utf8_file(folder_ / "ok.md").value(), "caf\xC3\xA9");
  EXPECT_EQ(note_file::read_regular_utf8_file(folder_ / "link.md").value(), "caf\xC3\xA9");
  struct Case {
    fs::path path;
    std::errc expected;
  };
  // These errors are std::error_code values compared with std::errc conditions, unlike the string
  // errors of read_note_text.
  const Case cases[] = {
      {folder_ / "bad.md", std::errc::illegal_byte_sequence},
      {folder_ / "dir", std::errc::is_a_directory},
      {folder_ / "pipe.md", std::errc::invalid_argument},  // no writer: a blocking open would hang here
      {folder_ / "missing.md", std::errc::no_such_file_or_directory},
  };
  for (const auto& c : cases) {
    auto read = note_file::read_regular_utf8_file(c.path);
    ASSERT_FALSE(read.has_value()) << c.path;
    EXPECT_TRUE(read.error() == c.expected) << c.path << ": " << read.error().message();
  }
}

TEST_F(NoteRead, ContentEqualsComparesBytes) {
  write_text_file(folder_ / "n.md", "a\r\nb");
  EXPECT_TRUE(note_file::note_content_equals(folder_ / "n.md", "a\r\nb").value());
  // There is no line ending normalization: CRLF against LF differs, and so does one trailing
  // space.
  EXPECT_FALSE(note_file::note_content_equals(folder_ / "n.md", "a\nb").value());
  EXPECT_FALSE(note_file::note_content_equals(folder_ / "n.md", "a\r\nb ").value());
  EXPECT_EQ(note_file::note_content_equals(folder_ / "none.md", "").error(),
            "File does not exist: " + (folder_ / "none.md").string());
}

TEST_F(NoteRead, FileTimes) {
  const fs::path note = folder_ / "n.md";
  write_text_file(note, "12345");
  // Sets the modified time to a whole second plus 0.9 s; the reported value is the whole second,
  // so the fraction is dropped, not rounded.
  ASSERT_TRUE(test_support::set_modified(note, 1600000000, 900000000));
  auto times = note_file::file_times(note);
  ASSERT_TRUE(times.has_value()) << times.error();
  EXPECT_EQ(times->modified, 1600000000);
  EXPECT_EQ(times->size, 5u);
  // Creation time is optional; when present it is the real creation just now, which is later than
  // the back-dated modified time.
  if (times->created) {
    EXPECT_GT(*times->created, 1600000000);
  }

  // This is one day before the epoch. If the file system refuses the time, the check is skipped;
  // otherwise the negative time comes back as no modified value.
  if (test_support::set_modified(note, -86400)) {
    EXPECT_EQ(note_file::file_times(note)->modified, std::nullopt);
  }
  EXPECT_EQ(note_file::file_times(folder_ / "missing").error(),
            "Failed to stat " + (folder_ / "missing").string() + ": No such file or directory");
}

TEST_F(NoteRead, WithStatsCountsTheText) {
  write_text_file(folder_ / "n.md", "# T\n[[a]]");
  std::string counted;
  // The callback sees the same text that is returned, and its result becomes counts; here 9 is the
  // byte count.
  auto read = note_file::read_note_with_stats(folder_ / "n.md", [&](std::string_view text) {
    counted = text;
    return text.size();
  });
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->content, "# T\n[[a]]");
  EXPECT_EQ(read->counts, 9u);
  EXPECT_EQ(counted, "# T\n[[a]]");

  auto missing = note_file::read_note_with_stats(folder_ / "x.md", [](std::string_view) { return 0; });
  EXPECT_EQ(missing.error(), "File does not exist: " + (folder_ / "x.md").string());
}

}  // namespace
}  // namespace brelto::vault
