/*
 * Checks that zip extraction keeps every write inside the destination and that a single top-level
 * content folder can be found in an unpacked tree. safe_archive_entry_path normalises entry names
 * into relative paths or refuses them, and extract_archive_safely applies that to each entry of an
 * archive built by write_zip. Extraction is also checked against links planted in the destination,
 * entry-count and size limits, damaged or encrypted entries, and code page 437 names. Entries
 * written before a refusal are left in place, not rolled back. Fixture tests each get a fresh
 * TempFolder holding in.zip and the out destination.
 */
#include "archive/safe_extract.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"
#include "support/zip_builder.hpp"

namespace brelto::archive {
namespace {

namespace fs = std::filesystem;
using test_support::read_text_file;
using test_support::TempFolder;
using test_support::write_text_file;
using test_support::write_zip;
using test_support::ZipEntry;

class SafeExtractTest : public ::testing::Test {
 protected:
  fs::path zip(const std::vector<ZipEntry>& entries) { return write_zip(temp_ / "in.zip", entries); }
  fs::path dest() const { return temp_ / "out"; }

  TempFolder temp_;
};

// Backslashes become separators, empty and "." segments are dropped, and "..." and spaces are
// kept. Rooted names, any ".." segment and a colon anywhere are refused, as are names that reduce
// to nothing, such as "./" or "//".
TEST(SafeArchiveEntryPathTest, TurnsNamesIntoRelativePathsOrRefusesThem) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
      {"a\\b\\c.txt", "a/b/c.txt"},
      {"a//b", "a/b"},
      {"a/./b", "a/b"},
      {"docs\\", "docs"},
      {"...", "..."},
      {" a /b. ", " a /b. "},
      {"/etc/x", std::nullopt},
      {"\\x", std::nullopt},
      {"a/../b", std::nullopt},
      {"..", std::nullopt},
      {"..\\x", std::nullopt},
      {"C:/x", std::nullopt},
      {"C:x", std::nullopt},
      {"a:b", std::nullopt},
      {"x/c:d", std::nullopt},
      {"./", std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
      {"//", std::nullopt},
  };
  for (const auto& [name, expected] : rows) {
    const auto got = safe_archive_entry_path(name);
    if (expected) {
      ASSERT_TRUE(got) << name;
      EXPECT_EQ(got->generic_string(), *expected) << name;
    } else {
      EXPECT_FALSE(got) << name << " gave " << got->string();
    }
  }
}

// Each unsafe name follows a good entry. The error repeats the raw name, nothing appears at
// temp_/x, and fine.txt stays written. The destination is cleared after each iteration so every
// name starts from empty.
TEST_F(SafeExtractTest, RefusesEveryEntryThatWouldLeaveTheDestination) {
  for (const std::string name : {"../x", "/x", "..\\x", "C:x", "a/../b", "x/c:d", "/etc/x", "\\x", "..", "./"}) {
    const auto archive = zip({{"fine.txt", "ok"}, {name, "escaped"}});
    const auto result = extract_archive_safely(archive, dest());
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error(), "The archive contains an unsafe path: " + name);
    EXPECT_FALSE(fs::exists(temp_ / "x")) << name;
    // What came before the refused entry stays.
    EXPECT_EQ(read_text_file(dest() / "fine.txt"), "ok");
    fs::remove_all(dest());
  }
}

// The existing file is longer than "new", so an exact read of "new" proves it was replaced rather
// than partly overwritten. "docs\\" is a folder entry, and "x//y/./z.md" normalises to x/y/z.md.
TEST_F(SafeExtractTest, WritesNestedEntriesFoldersAndOverwritesFiles) {
  write_text_file(dest() / "a/b/c.txt", "old content that is longer");
  const auto archive = zip({{"a\\b\\c.txt", "new"}, {"docs\\", ""}, {"x//y/./z.md", "z"}, {"deep/f.txt", "d", true}});
  ASSERT_TRUE(extract_archive_safely(archive, dest()));
  EXPECT_EQ(read_text_file(dest() / "a/b/c.txt"), "new");
  EXPECT_TRUE(fs::is_directory(dest() / "docs"));
  EXPECT_EQ(read_text_file(dest() / "x/y/z.md"), "z");
  EXPECT_EQ(read_text_file(dest() / "deep/f.txt"), "d");
}

TEST_F(SafeExtractTest, LinkAndDeviceEntriesBecomePlainFiles) {
  write_text_file(temp_ / "secret.txt", "secret");
  ZipEntry device{"dev", "bytes"};
  // 020644 sets the POSIX character-device type bits with permissions 0644.
  device.unix_mode = 020644;
  // The link entry points at secret.txt outside the destination, and a later plain entry reuses
  // the name "link". Because the link was written as a regular file, "through" lands in that file
  // and secret.txt keeps "secret".
  const auto archive = zip({test_support::zip_link_entry("link", (temp_ / "secret.txt").string()), device,
                            {"link", "through"}});
  ASSERT_TRUE(extract_archive_safely(archive, dest()));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dest() / "link")));
  EXPECT_EQ(read_text_file(dest() / "link"), "through");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dest() / "dev")));
  EXPECT_EQ(read_text_file(temp_ / "secret.txt"), "secret");
}

// A file link and a folder link pointing outside are planted in the destination. Writing a file,
// creating a folder, or creating a nested folder through them each fails, and the link targets
// stay unchanged and empty.
TEST_F(SafeExtractTest, NeverWritesThroughALinkPlantedInTheDestination) {
  fs::create_directories(dest());
  fs::create_directories(temp_ / "outside");
  write_text_file(temp_ / "target.txt", "mine");
  fs::create_symlink(temp_ / "target.txt", dest() / "note.md");
  fs::create_directory_symlink(temp_ / "outside", dest() / "sub");

  auto file_through_link = extract_archive_safely(zip({{"note.md", "theirs"}}), dest());
  ASSERT_FALSE(file_through_link);
  EXPECT_EQ(file_through_link.error().rfind("Could not write '" + (dest() / "note.md").string() + "': ", 0), 0u)
      << file_through_link.error();
  EXPECT_EQ(read_text_file(temp_ / "target.txt"), "mine");

  auto folder_through_link = extract_archive_safely(zip({{"sub/x.md", "theirs"}}), dest());
  ASSERT_FALSE(folder_through_link);
  EXPECT_EQ(folder_through_link.error().rfind("Could not create '" + (dest() / "sub").string() + "': ", 0), 0u)
      << folder_through_link.error();
  auto folder_entry_through_link = extract_archive_safely(zip({{"sub/inner/", ""}}), dest());
  ASSERT_FALSE(folder_entry_through_link);
  EXPECT_TRUE(fs::is_empty(temp_ / "outside"));
}

// Exactly 20000 entries are accepted. One more is refused before anything is written, so the
// destination is not even created.
TEST_F(SafeExtractTest, CapsTheEntryCountBeforeWritingAnything) {
  std::vector<ZipEntry> entries;
  for (int i = 0; i < 20000; ++i) entries.push_back({"f/" + std::to_string(i), ""});
  ASSERT_TRUE(extract_archive_safely(zip(entries), dest()));
  EXPECT_TRUE(fs::is_regular_file(dest() / "f/19999"));
  fs::remove_all(dest());

  entries.push_back({"f/20000", ""});
  const auto result = extract_archive_safely(zip(entries), dest());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "The archive holds 20001 entries, more than the 20000 this app unpacks");
  EXPECT_FALSE(fs::exists(dest()));
}

// With a 1000-byte limit, 600 + 400 = 1000 exactly is allowed. 600 + 401 is refused when entry b
// is reached, after a has already been written.
TEST_F(SafeExtractTest, CapsTheDeclaredTotalAtTheLimitItself) {
  ExtractLimits small;
  small.max_expanded_bytes = 1000;
  const std::string first(600, 'a');
  ASSERT_TRUE(extract_archive_safely(zip({{"a", first}, {"b", std::string(400, 'b')}, {"dir/", ""}}), dest(), small));
  fs::remove_all(dest());

  const auto over = extract_archive_safely(zip({{"a", first}, {"b", std::string(401, 'b')}}), dest(), small);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "The archive expands to more than the 512 MiB this app unpacks");
  EXPECT_EQ(read_text_file(dest() / "a"), first);
  EXPECT_FALSE(fs::exists(dest() / "b"));
}

TEST_F(SafeExtractTest, RefusesADeclaredSizeOverTheRealCapWithoutWriting) {
  ZipEntry huge{"huge.bin", "tiny"};
  // The default cap is 512 MiB, so declaring one byte more is refused up front.
  huge.declared_size = 512u * 1024 * 1024 + 1;
  const auto result = extract_archive_safely(zip({huge}), dest());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "The archive expands to more than the 512 MiB this app unpacks");
  EXPECT_FALSE(fs::exists(dest() / "huge.bin"));
}

// 8 MiB of zeros declared as 1000 bytes: unpacking stops with an error, and the file holds at most
// the declared size.
TEST_F(SafeExtractTest, ABombThatLiesAboutItsSizeStopsAtTheDeclaredSize) {
  ZipEntry bomb{"bomb.bin", std::string(8u << 20, '\0'), true};
  bomb.declared_size = 1000;
  const auto result = extract_archive_safely(zip({bomb}), dest());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().rfind("Could not unpack '" + (dest() / "bomb.bin").string() + "': ", 0), 0u)
      << result.error();
  EXPECT_LE(fs::file_size(dest() / "bomb.bin"), 1000u);
}

TEST_F(SafeExtractTest, ReportsDamagedAndEncryptedEntries) {
  ZipEntry damaged{"bad.txt", "content"};
  // The wrong checksum makes unpacking the entry fail.
  damaged.crc = 0x12345678;
  const auto bad_crc = extract_archive_safely(zip({damaged}), dest());
  ASSERT_FALSE(bad_crc);
  EXPECT_EQ(bad_crc.error().rfind("Could not unpack '" + (dest() / "bad.txt").string() + "': ", 0), 0u)
      << bad_crc.error();

  ZipEntry locked{"locked.txt", "xxxxxxxxxxxxcontent"};
  locked.encrypted = true;
  const auto encrypted = extract_archive_safely(zip({{"ok.txt", "ok"}, locked}), dest());
  ASSERT_FALSE(encrypted);
  // Entries are counted from zero, so the encrypted entry after ok.txt is entry 1.
  EXPECT_EQ(encrypted.error().rfind("Could not read entry 1 of the archive: ", 0), 0u) << encrypted.error();
}

// A missing file reports the system error text. Bytes that are not a zip report a read error, and
// in that case the destination is not created.
TEST_F(SafeExtractTest, ReportsArchivesThatCannotBeOpenedOrRead) {
  const auto missing = extract_archive_safely(temp_ / "none.zip", dest());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Could not open the archive '" + (temp_ / "none.zip").string() +
                                 "': No such file or directory");
  write_text_file(temp_ / "text.zip", "this is not a zip archive at all");
  const auto garbage = extract_archive_safely(temp_ / "text.zip", dest());
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().rfind("Could not read the archive: ", 0), 0u) << garbage.error();
  EXPECT_FALSE(fs::exists(dest()));
}

// A name that is valid UTF-8 is kept. Any other name is decoded byte by byte as code page 437.
TEST_F(SafeExtractTest, DecodesCodePage437NamesAndKeepsUtf8Ones) {
  ASSERT_TRUE(extract_archive_safely(zip({{"caf\x81.txt", "cp437"}, {"na\xC3\xAFve.txt", "utf8"}}), dest()));
  EXPECT_EQ(read_text_file(dest() / "caf\xC3\xBC.txt"), "cp437");
  EXPECT_EQ(read_text_file(dest() / "na\xC3\xAFve.txt"), "utf8");
  EXPECT_EQ(decode_entry_name("\x80\xE1\xFF"), "\xC3\x87\xC3\x9F\xC2\xA0");
}

// Even with no entries, the destination and any missing parents are created.
TEST_F(SafeExtractTest, AnEmptyArchiveLeavesOnlyTheDestination) {
  ASSERT_TRUE(extract_archive_safely(zip({}), dest() / "nested"));
  EXPECT_TRUE(fs::is_directory(dest() / "nested"));
  EXPECT_TRUE(fs::is_empty(dest() / "nested"));
}

// Hidden files and hidden folders such as .git do not count, so one visible folder beside them is
// the root. __MACOSX does count as a second folder, and any visible file means there is no single
// root. archive_content_root gives the same answer in every row.
TEST(UnpackedContentRootTest, FindsTheOneTopFolder) {
  struct Row {
    std::vector<std::string> folders;
    std::vector<std::string> files;
    std::optional<std::string> root;  // none: the folder itself
  };
  const std::vector<Row> rows = {
      {{"plugin"}, {".DS_Store"}, "plugin"},
      {{"plugin", ".git"}, {".hidden"}, "plugin"},
      {{"plugin", "__MACOSX"}, {}, std::nullopt},
      {{}, {"only.md"}, std::nullopt},
      {{"a"}, {"b.md"}, std::nullopt},
      {{}, {}, std::nullopt},
  };
  for (const auto& row : rows) {
    TempFolder temp;
    for (const auto& folder : row.folders) fs::create_directories(temp / folder);
    for (const auto& file : row.files) write_text_file(temp / file, "x");
    const auto root = unpacked_content_root(temp.path());
    ASSERT_TRUE(root);
    EXPECT_EQ(*root, row.root ? temp / *row.root : temp.path()) << testing::PrintToString(row.folders);
    EXPECT_EQ(*archive_content_root(temp.path()), *root);
  }
}

// A folder reached through a symlink is not taken as the content folder, so the staging folder
// itself is returned.
TEST(UnpackedContentRootTest, ALinkToAFolderIsNoContentRoot) {
  TempFolder temp;
  fs::create_directories(temp / "elsewhere");
  fs::create_directories(temp / "staging");
  fs::create_directory_symlink(temp / "elsewhere", temp / "staging/plugin");
  EXPECT_EQ(*unpacked_content_root(temp / "staging"), temp / "staging");
}

// A folder that cannot be listed is an error carrying the path and the system message, not a
// fallback to the folder itself.
TEST(UnpackedContentRootTest, AFolderThatCannotBeListedFails) {
  TempFolder temp;
  const auto result = unpacked_content_root(temp / "missing");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Could not read '" + (temp / "missing").string() + "': No such file or directory");
}

}  // namespace
}  // namespace brelto::archive
