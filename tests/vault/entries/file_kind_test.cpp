// File kinds from names and the entries of files that are not read as
// notes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/temp_folder.hpp"
#include "vault/entries/file_entry.hpp"
#include "vault/entries/file_kind.hpp"

namespace brelto::vault {
namespace {

using test_support::TempFolder;
using test_support::write_text_file;

// The kind follows the last extension alone, compared without regard to case: "archive.tar.gz" is
// binary because only "gz" counts, ".env.local" is binary because of "local", and "photo.txt" is
// text whatever the rest of the name says. A name with no usable extension, such as "README",
// "draft.", ".." or an empty path, is binary unless it is one of the whole names listed as text,
// like "Makefile" or "Dockerfile". An invalid byte before ".txt" does not stop the match.
TEST(FileKind, ComesFromTheNameAlone) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"notes/report.PDF", "pdf"},
      {"photo.JPEG", "image"},
      {"a/b/x.heif", "image"},
      {"Notes.MD", "markdown"},
      {"essay.markdown", "markdown"},
      {"notes.md", "markdown"},
      {"Makefile", "text"},
      {"Dockerfile", "text"},
      {".gitignore", "text"},
      {".env", "text"},
      {"x.env", "text"},
      {"config.YML", "text"},
      {"photo.txt", "text"},
      {"ps.PS1", "text"},
      {"archive.tar.gz", "binary"},
      {".env.local", "binary"},
      {"draft.", "binary"},
      {"README", "binary"},
      {"data.bin", "binary"},
      {"folder/", "binary"},
      {"..", "binary"},
      {"", "binary"},
      {"/", "binary"},
      // The Kelvin sign lower-cases to "k": a Unicode rule, not an ASCII one.
      {"main.\xE2\x84\xAA"
       "t",
       "text"},
      {"bad\xFF.txt", "text"},
  };
  for (const auto& [path, kind] : cases) {
    // SCOPED_TRACE puts the path into any failure message, since every case shares the one EXPECT
    // line.
    SCOPED_TRACE(std::string(path));
    EXPECT_EQ(file_kind_for_path(std::string(path)), kind);
  }
}

class FileEntry : public ::testing::Test {
 protected:
  // Each test gets a fresh folder, and vault_ is declared after folder_ so that it is initialised
  // from a folder that is already built; swapping the two members would read an unbuilt one.
  TempFolder folder_{"brelto-file-entry"};
  const std::filesystem::path vault_ = folder_.path();
};

TEST_F(FileEntry, HoldsNameKindTimesAndSizeAndNothingElse) {
  const auto pdf = vault_ / "docs" / "report.PDF";
  write_text_file(pdf, "%PDF-1.4 tiny");
  // Access and modification times are both pinned to one whole second, so modified_at can be
  // compared exactly.
  const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, pdf.c_str(), times, 0), 0);

  auto entry = read_file_entry(pdf);
  ASSERT_TRUE(entry) << entry.error();
  VaultEntry expected;
  expected.path = pdf.string();
  expected.filename = "report.PDF";
  expected.title = "report.PDF";
  expected.modified_at = 1700000000;
  expected.created_at = entry->created_at;  // the file system's own birth time
  // 13 is the byte length of "%PDF-1.4 tiny".
  expected.file_size = 13;
  expected.file_kind = "pdf";
  // Comparing the whole struct proves that every field not set above keeps its default.
  EXPECT_EQ(*entry, expected);
}

// The title comes from a top-level name key only when its value is a string, and tagged or quoted
// ones count; an empty string is kept as an empty title. A list root, a bare number, a nested key,
// YAML that cannot be parsed or invalid UTF-8 all fall back to the filename, and none of them
// fails the read. "config.YML" shows that the YAML rule does not take the upper-case extension,
// unlike the kind table above.
TEST_F(FileEntry, TakesTheTitleOfAYamlFileFromItsNameKey) {
  struct Case {
    std::string_view file;
    std::string_view content;
    std::string_view title;
  };
  const Case cases[] = {
      {"compose.yml", "name: app\nservices: {}\n", "app"},
      {"tagged.yaml", "name: !label app\n", "app"},
      {"empty.yml", "name: ''\n", ""},
      {"quoted.yml", "name: \"42\"\n", "42"},
      {"list.yml", "- name: app\n", "list.yml"},
      {"number.yml", "name: 42\n", "number.yml"},
      {"nested.yml", "outer:\n  name: app\n", "nested.yml"},
      {"broken.yml", "name: [app\n", "broken.yml"},
      {"binary.yml", "name: caf\xFF\n", "binary.yml"},
      {"config.YML", "name: app\n", "config.YML"},
      {"notes.txt", "name: app\n", "notes.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file));
    // Each case writes a file with a different name into the shared folder, so earlier files do
    // not interfere.
    write_text_file(vault_ / c.file, c.content);
    auto entry = read_file_entry(vault_ / c.file);
    ASSERT_TRUE(entry) << entry.error();
    EXPECT_EQ(entry->title, c.title);
    EXPECT_EQ(entry->filename, c.file);
  }
}

// A directory still yields an entry: its kind comes from its name, as for any file, and it has a
// modification time. A missing path fails with the message of the failed stat, with the system
// error text included.
TEST_F(FileEntry, AFolderGetsTheKindOfItsNameAndAMissingFileFails) {
  std::filesystem::create_directories(vault_ / "assets.d");
  auto folder = read_file_entry(vault_ / "assets.d");
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(folder->file_kind, "binary");
  EXPECT_EQ(folder->title, "assets.d");
  EXPECT_TRUE(folder->modified_at.has_value());

  const auto missing = vault_ / "gone.png";
  auto entry = read_file_entry(missing);
  ASSERT_FALSE(entry);
  EXPECT_EQ(entry.error(), "Failed to stat " + missing.string() + ": No such file or directory");
}

}  // namespace
}  // namespace brelto::vault
