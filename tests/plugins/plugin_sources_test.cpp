/*
 * Covers the two steps of taking in a plugin source. read_plugin_source decides whether a path is
 * a folder or a .zip and returns that kind with the raw manifest text. copy_plugin_source then
 * copies or unpacks the source into a staging folder, given the kind string read_plugin_source
 * reported. The tests pin where an archive's manifest may sit, the manifest size cap and UTF-8
 * rule, which entries a copy leaves out or refuses, and the file and byte limits. They also check
 * that entries with escaping names, links or understated sizes put nothing outside staging.
 */
#include "plugins/plugin_sources.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plugins/plugin_manifest.hpp"
#include "support/path_arguments.hpp"
#include "support/temp_folder.hpp"
#include "support/zip_builder.hpp"

namespace brelto::plugins {
namespace {

namespace fs = std::filesystem;
using test_support::names_in;
using test_support::read_text_file;
using test_support::TempFolder;
using test_support::tree_of;
using test_support::write_text_file;
using test_support::write_zip;
using test_support::zip_link_entry;
using test_support::ZipEntry;

// The id is usable, so any failure in these tests comes from the aspect under test and not from
// the manifest.
constexpr const char* kManifest = R"({"id":"my-plugin","name":"Mine"})";

class PluginSourcesTest : public ::testing::Test {
 protected:
  // Lets each case choose the archive's file name, which is what the extension tests vary.
  fs::path zip(const std::vector<ZipEntry>& entries, const std::string& name = "plugin.zip") {
    return write_zip(temp_ / name, entries);
  }
  // Recreates the staging folder on each call, so a test that removed it gets a fresh, empty one.
  fs::path staging() {
    fs::create_directories(temp_ / "staging");
    return temp_ / "staging";
  }
  TempFolder temp_;
};

TEST_F(PluginSourcesTest, AFolderGivesItsOwnManifest) {
  write_text_file(temp_ / "src" / "manifest.json", kManifest);
  auto read = read_plugin_source(temp_ / "src");
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->kind, "folder");
  EXPECT_EQ(read->manifest_text, kManifest);

  // An empty folder is a valid source kind but yields kMissingManifest naming the folder.
  fs::create_directories(temp_ / "empty");
  read = read_plugin_source(temp_ / "empty");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, plugin_codes::kMissingManifest);
  EXPECT_EQ(read.error().message, (temp_ / "empty").string() + " has no manifest.json");
}

TEST_F(PluginSourcesTest, MissingPathsAndDanglingLinksAreInvalidSources) {
  auto read = read_plugin_source(temp_ / "nothing");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, plugin_codes::kInvalidSource);
  EXPECT_TRUE(read.error().message.starts_with("could not read " + (temp_ / "nothing").string() + ": "));

  // The link is followed, so a dangling link is rejected like a missing path with kInvalidSource.
  fs::create_symlink(temp_ / "nowhere", temp_ / "dangling");
  read = read_plugin_source(temp_ / "dangling");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, plugin_codes::kInvalidSource);
}

// The name decides first: a valid zip called "plugin.zip.txt" or "plugin" is refused, ".zip" alone
// has no extension, and the extension is matched without regard to case. A correctly named file
// that is not a zip fails while being read, still as kUnsupportedArchive.
TEST_F(PluginSourcesTest, OnlyZipFilesOfAnyLetterCaseAreArchives) {
  const std::vector<std::pair<std::string, bool>> rows = {
      {"Plugin.ZIP", true}, {"plugin.zip", true}, {"plugin.zip.txt", false}, {"plugin", false}, {".zip", false}};
  for (const auto& [name, accepted] : rows) {
    const fs::path file = zip({{"manifest.json", kManifest}}, name);
    auto read = read_plugin_source(file);
    if (accepted) {
      ASSERT_TRUE(read) << name << ": " << read.error().text();
      EXPECT_EQ(read->kind, "zip");
      EXPECT_EQ(read->manifest_text, kManifest);
    } else {
      ASSERT_FALSE(read) << name;
      EXPECT_EQ(read.error().code, plugin_codes::kUnsupportedArchive) << name;
      EXPECT_EQ(read.error().message, file.string() + " is not a .zip archive");
    }
  }
  write_text_file(temp_ / "broken.zip", "not a zip at all");
  auto read = read_plugin_source(temp_ / "broken.zip");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, plugin_codes::kUnsupportedArchive);
  EXPECT_TRUE(read.error().message.starts_with("could not read " + (temp_ / "broken.zip").string() + ": "));
}

TEST_F(PluginSourcesTest, TheArchiveManifestLiesAtItsRootOrUnderItsOneTopFolder) {
  struct Row {
    std::vector<ZipEntry> entries;
    bool found;
  };
  // Entries whose names start with a dot, including "./y", are ignored when looking for the single
  // top folder, and a backslash counts as a separator. A second top folder, deeper nesting, a root
  // file beside the folder, or a "__MACOSX" folder means no manifest is found.
  const std::vector<Row> rows = {
      {{{"manifest.json", kManifest}, {"main.js", "x"}}, true},
      {{{"a/", ""}, {"a/manifest.json", kManifest}, {"a/main.js", "x"}}, true},
      {{{"a\\manifest.json", kManifest}}, true},
      {{{"a/manifest.json", kManifest}, {".hidden/x", "x"}, {"./y", "y"}}, true},
      {{{"a/manifest.json", kManifest}, {"b/readme.txt", "x"}}, false},
      {{{"a/b/manifest.json", kManifest}}, false},
      {{{"a/manifest.json", kManifest}, {"readme.txt", "x"}}, false},
      {{{"a/manifest.json", kManifest}, {"__MACOSX/a/._manifest.json", "x"}}, false},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const fs::path file = zip(rows[i].entries, "p" + std::to_string(i) + ".zip");
    auto read = read_plugin_source(file);
    if (rows[i].found) {
      ASSERT_TRUE(read) << i << ": " << read.error().text();
      EXPECT_EQ(read->manifest_text, kManifest) << i;
    } else {
      ASSERT_FALSE(read) << i;
      EXPECT_EQ(read.error().code, plugin_codes::kMissingManifest) << i;
      EXPECT_EQ(read.error().message,
                file.string() + " holds no manifest.json at its root or under a single top-level folder");
    }
  }
}

// The manifest is built from "{}" plus spaces to exactly kMaxManifestBytes, so only its size
// varies. Unlike the file reader, the archive message names only "manifest.json", not a full path.
TEST_F(PluginSourcesTest, TheArchiveManifestIsReadNoFurtherThanItsCap) {
  std::string exact(kMaxManifestBytes, ' ');
  exact.replace(0, 2, "{}");
  auto read = read_plugin_source(zip({{"manifest.json", exact, true}}, "exact.zip"));
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->manifest_text.size(), kMaxManifestBytes);

  read = read_plugin_source(zip({{"manifest.json", exact + " ", true}}, "over.zip"));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, plugin_codes::kTooLarge);
  EXPECT_EQ(read.error().message, "manifest.json is larger than 262144 bytes");

  // An entry that declares a small size but inflates past the cap is
  // stopped by the read, not trusted.
  ZipEntry lying{"manifest.json", exact + "  ", true};
  lying.declared_size = 10;
  read = read_plugin_source(zip({lying}, "lying.zip"));
  ASSERT_FALSE(read);
  // Either code is accepted because the oversize can be caught by the manifest cap or by the
  // unpacker noticing the entry exceeds its declared size.
  EXPECT_TRUE(read.error().code == plugin_codes::kTooLarge || read.error().code == plugin_codes::kUnsupportedArchive)
      << read.error().text();

  read = read_plugin_source(zip({{"manifest.json", "{\"id\":\"\xff\"}"}}, "latin.zip"));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, plugin_codes::kInvalidManifest);
  EXPECT_EQ(read.error().message, "manifest.json is not UTF-8");
}

// Only the dot-led entries at the top (".git", ".env") are left out. "lib/.keep" is copied, and
// tree_of marks folders with "folder".
TEST_F(PluginSourcesTest, AFolderCopyLeavesOutTopLevelDotEntriesOnly) {
  const fs::path src = temp_ / "src";
  write_text_file(src / "manifest.json", kManifest);
  write_text_file(src / ".git" / "HEAD", "ref");
  write_text_file(src / ".env", "secret");
  write_text_file(src / "lib" / ".keep", "");
  write_text_file(src / "lib" / "a.js", "a");
  const fs::path out = staging();
  ASSERT_TRUE(copy_plugin_source(src, out, "folder"));
  EXPECT_EQ(tree_of(out), (std::map<std::string, std::string>{
                              {"lib", "folder"}, {"lib/.keep", ""}, {"lib/a.js", "a"}, {"manifest.json", kManifest}}));
}

// The link under the skipped ".cache" is never looked at. The one in "lib" fails the copy with
// kUnsupportedArchive, naming the link. Removing it and clearing staging makes the same copy
// succeed, which shows the ".cache" link played no part.
TEST_F(PluginSourcesTest, AFolderCopyRefusesALinkAnywhereButUnderASkippedDotEntry) {
  const fs::path src = temp_ / "src";
  write_text_file(src / "manifest.json", kManifest);
  write_text_file(temp_ / "outside" / "secret", "s");
  fs::create_directories(src / ".cache");
  fs::create_symlink(temp_ / "outside", src / ".cache" / "link");
  fs::create_directories(src / "lib");
  fs::create_symlink(temp_ / "outside" / "secret", src / "lib" / "secret");
  auto copied = copy_plugin_source(src, staging(), "folder");
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().code, plugin_codes::kUnsupportedArchive);
  EXPECT_EQ(copied.error().message, (src / "lib" / "secret").string() + " is a symbolic link");

  fs::remove(src / "lib" / "secret");
  fs::remove_all(temp_ / "staging");
  EXPECT_TRUE(copy_plugin_source(src, staging(), "folder"));
}

TEST_F(PluginSourcesTest, AFolderCopyStopsAtTheFileThatCrossesTheFileLimit) {
  const fs::path src = temp_ / "src";
  fs::create_directories(src);
  // Exactly kMaxPluginFiles empty files fit the limit.
  for (std::uint64_t i = 0; i < kMaxPluginFiles; ++i) write_text_file(src / ("f" + std::to_string(i)), "");
  const fs::path out = staging();
  ASSERT_TRUE(copy_plugin_source(src, out, "folder"));
  EXPECT_EQ(names_in(out).size(), kMaxPluginFiles);

  write_text_file(src / "one-more", "");
  fs::remove_all(out);
  auto copied = copy_plugin_source(src, staging(), "folder");
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().code, plugin_codes::kTooLarge);
  EXPECT_EQ(copied.error().message, "the plugin is over the 4096 files / 64 MiB this build installs");
  // The files copied before the one that crossed the limit remain in the staging folder.
  // Discarding that folder is left to the caller.
  EXPECT_EQ(names_in(out).size(), kMaxPluginFiles);
}

// One file of exactly kMaxPluginBytes fits. Adding a one-byte file goes over, and that file is
// never written, so the byte check happens before the crossing file is copied.
TEST_F(PluginSourcesTest, AFolderCopyStopsPastTheByteLimit) {
  const fs::path src = temp_ / "src";
  fs::create_directories(src);
  write_text_file(src / "a.bin", "");
  fs::resize_file(src / "a.bin", kMaxPluginBytes);
  const fs::path out = staging();
  ASSERT_TRUE(copy_plugin_source(src, out, "folder"));
  EXPECT_EQ(fs::file_size(out / "a.bin"), kMaxPluginBytes);

  write_text_file(src / "b.bin", "x");
  fs::remove_all(out);
  auto copied = copy_plugin_source(src, staging(), "folder");
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().code, plugin_codes::kTooLarge);
  EXPECT_FALSE(fs::exists(out / "b.bin"));
}

// The manifest plus kMaxPluginFiles dot-led entries is one file over the limit. Unlike a folder
// copy, an archive counts its dot entries, so this fails with kTooLarge.
TEST_F(PluginSourcesTest, AnArchiveIsUnpackedSafelyAndItsDotFilesCount) {
  std::vector<ZipEntry> entries{{"manifest.json", kManifest}};
  for (std::uint64_t i = 0; i < kMaxPluginFiles; ++i) entries.push_back({".d/f" + std::to_string(i), ""});
  auto copied = copy_plugin_source(zip(entries), staging(), "zip");
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().code, plugin_codes::kTooLarge);
}

TEST_F(PluginSourcesTest, HostileArchivesWriteNothingOutsideTheStagingFolder) {
  // Each archive has one entry whose name would land outside staging: through "..", through an
  // absolute path, or through backslash-separated "..".
  const std::vector<std::vector<ZipEntry>> hostile = {
      {{"manifest.json", kManifest}, {"../escaped.txt", "x"}},
      {{"manifest.json", kManifest}, {"/tmp/escaped.txt", "x"}},
      {{"manifest.json", kManifest}, {"a\\..\\..\\escaped.txt", "x"}},
  };
  for (std::size_t i = 0; i < hostile.size(); ++i) {
    fs::remove_all(temp_ / "staging");
    auto copied = copy_plugin_source(zip(hostile[i], "h" + std::to_string(i) + ".zip"), staging(), "zip");
    ASSERT_FALSE(copied) << i;
    EXPECT_EQ(copied.error().code, plugin_codes::kUnsupportedArchive) << i;
    EXPECT_TRUE(copied.error().message.starts_with("could not unpack the archive: ")) << copied.error().message;
    // escaped.txt would appear in temp_ itself, one level above staging, if an entry had escaped.
    EXPECT_FALSE(fs::exists(temp_ / "escaped.txt"));
  }

  // A link entry becomes a plain file holding its target's name.
  fs::remove_all(temp_ / "staging");
  ASSERT_TRUE(copy_plugin_source(zip({{"manifest.json", kManifest}, zip_link_entry("evil", "/etc/passwd")}, "l.zip"),
                                 staging(), "zip"));
  // symlink_status does not follow the entry, so it checks that the entry itself is not a link.
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(temp_ / "staging" / "evil")));
  EXPECT_EQ(read_text_file(temp_ / "staging" / "evil"), "/etc/passwd");

  // An entry that inflates past what it declares is stopped.
  fs::remove_all(temp_ / "staging");
  // One MiB of zeros declared as 16 bytes.
  ZipEntry bomb{"big.bin", std::string(1 << 20, '\0'), true};
  bomb.declared_size = 16;
  auto copied = copy_plugin_source(zip({{"manifest.json", kManifest}, bomb}, "bomb.zip"), staging(), "zip");
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().code, plugin_codes::kUnsupportedArchive);
  const fs::path big = temp_ / "staging" / "big.bin";
  // The unpacker may write up to the declared size before stopping, so either no file or one of at
  // most 16 bytes is accepted.
  EXPECT_TRUE(!fs::exists(big) || fs::file_size(big) <= 16u);
}

}  // namespace
}  // namespace brelto::plugins
