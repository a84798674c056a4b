/*
 * Tests the vault's folder-icon file through its public calls: setting, renaming and removing
 * entries, and reading the table back. Each test gets a temporary vault from the fixture. It
 * writes through set_folder_icon_entry, write_folder_icons, rename_folder_icon_entries or
 * remove_folder_icon_entries, then checks the returned result and the text or table found at
 * folder_icons_path. The tests pin down the exact JSON layout, which folder paths are refused, how
 * strict reading is, that an unreadable file is copied aside before being overwritten, and how
 * temp files and file modes behave on save.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"
#include "vault/folder_icons/folder_icon_entries.hpp"
#include "vault/folder_icons/folder_icons_file.hpp"

namespace brelto::vault {
namespace {

namespace fs = std::filesystem;
using test_support::read_text_file;
using test_support::TempFolder;
using test_support::write_text_file;

class FolderIconsTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so every test starts with its own TempFolder.
  TempFolder vault{"folder-icons"};
  // Tests look up the icon file through the library's own path function rather than building it,
  // so they follow the file wherever it is placed.
  fs::path file() const { return folder_icons_path(vault.path()); }
};

TEST_F(FolderIconsTest, SetWritesOneEntryAndClearingRemovesTheFile) {
  // The backslash is stored as a slash and the spaces around the icon are trimmed, as the exact
  // text shows: two-space indent, version first, and no trailing newline.
  ASSERT_TRUE(set_folder_icon_entry(vault.path(), "Projects\\2024", std::string("  rocket ")));
  EXPECT_EQ(read_text_file(file()), "{\n  \"version\": 1,\n  \"icons\": {\n    \"Projects/2024\": \"rocket\"\n  }\n}");

  // A blank icon counts as clearing. With the only entry gone, the file is deleted rather than
  // left holding an empty table. Clearing again with nullopt when no file exists still succeeds.
  ASSERT_TRUE(set_folder_icon_entry(vault.path(), "Projects/2024", std::string("   ")));
  EXPECT_FALSE(fs::exists(file()));
  ASSERT_TRUE(set_folder_icon_entry(vault.path(), "Projects/2024", std::nullopt));
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(FolderIconsTest, RefusesFoldersOutsideTheVault) {
  const struct {
    const char* folder;
    const char* error;
  } cases[] = {
      {"   ", "Folder path cannot be empty"},
      {"/Projects", "Folder path must stay inside the vault root"},
      {"\\Projects", "Folder path must stay inside the vault root"},
      {"Projects/../x", "Folder path must stay inside the vault root"},
      {"..", "Folder path must stay inside the vault root"},
      {"C:/Notes", "Folder path must stay inside the vault root"},
  };
  // Every case must fail with its exact message. The check after the loop proves that a refused
  // path never creates the file as a side effect.
  for (const auto& c : cases) {
    auto result = set_folder_icon_entry(vault.path(), c.folder, std::string("x"));
    ASSERT_FALSE(result) << c.folder;
    EXPECT_EQ(result.error(), c.error) << c.folder;
  }
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(FolderIconsTest, ReadingIsLenientAboutVersionButNotAboutShape) {
  fs::create_directories(file().parent_path());
  const struct {
    const char* text;
    std::size_t icons;
  } cases[] = {
      {R"({"version":7,"icons":{"a":"x","b":"y"}})", 2},
      {R"({"icons":{"a":"x"},"version":1,"extra":[1,2]})", 1},
      {R"([1,{"a":"x"}])", 1},
      {R"({"version":1})", 0},
      {R"({"icons":{"a":"x"}})", 0},                      // no version
      {R"({"version":1,"version":1,"icons":{"a":"x"}})", 0},  // duplicate member
      {R"({"version":-1,"icons":{"a":"x"}})", 0},
      {R"({"version":1,"icons":{"a":3}})", 0},
      {R"({"version":1,"icons":{"a":"x"}} x)", 0},
      {R"([1,{"a":"x"},2])", 0},
  };
  // Each case overwrites the same file and reads it fresh. A file that cannot be used reads as an
  // empty table, so a count of 0 marks rejection. Any non-negative version, reordered or extra
  // members, and a two-element array are accepted. A missing or negative version, a duplicate
  // member, a non-string icon, trailing text and a longer array are refused.
  for (const auto& c : cases) {
    write_text_file(file(), c.text);
    EXPECT_EQ(read_vault_folder_icons(vault.path()).size(), c.icons) << c.text;
  }
}

TEST_F(FolderIconsTest, AnUnreadableFileIsKeptAsideBeforeTheNextWrite) {
  fs::create_directories(file().parent_path());
  // This file has no version, so it reads as empty, yet its bytes must still survive the next
  // write.
  write_text_file(file(), R"({"icons":{"old":"x"}})");
  ASSERT_TRUE(set_folder_icon_entry(vault.path(), "New", std::string("star")));

  int backups = 0;
  // Backups are matched by prefix because the test does not fix the suffix. Exactly one must
  // exist, and it must hold the old text unchanged.
  for (const auto& entry : fs::directory_iterator(file().parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("folder-icons.json.bak-")) {
      ++backups;
      EXPECT_EQ(read_text_file(entry.path()), R"({"icons":{"old":"x"}})");
    }
  }
  EXPECT_EQ(backups, 1);
  // The new file holds only the new entry; the entry from the unreadable file is not merged in.
  auto table = read_vault_folder_icons(vault.path());
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table.at("New"), "star");
}

// The file is replaced as a whole through a temp file of its own: what
// stands under a fixed temp name cannot stop the save, and nothing is left.
TEST_F(FolderIconsTest, TheFileIsReplacedWholeThroughAUniqueTempFile) {
  // A directory now occupies the fixed temp name, so a save through that name could not succeed.
  fs::create_directories(file().parent_path() / "folder-icons.json.tmp");
  ASSERT_TRUE(set_folder_icon_entry(vault.path(), "A", std::string("star")));
  ASSERT_TRUE(set_folder_icon_entry(vault.path(), "B", std::string("leaf")));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(file().parent_path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // After two saves only the real file and the blocking directory remain, so each save's own temp
  // file is gone.
  EXPECT_EQ(names, (std::vector<std::string>{"folder-icons.json", "folder-icons.json.tmp"}));
  EXPECT_EQ(read_vault_folder_icons(vault.path()).size(), 2u);
}

// A new file is made through the umask as any plain create would be, so a
// private umask keeps it private; an existing file keeps its own mode.
TEST_F(FolderIconsTest, ANewFileTakesItsModeThroughTheUmask) {
  // umask is process-wide, so it is put back straight after the call, before any ASSERT can return
  // early.
  const mode_t before = ::umask(077);
  const bool written = set_folder_icon_entry(vault.path(), "A", std::string("star")).has_value();
  ::umask(before);
  ASSERT_TRUE(written);
  // Under umask 077 only the owner bits survive, which gives 0600 here.
  EXPECT_EQ(fs::status(file()).permissions(), fs::perms(0600));
  // A mode set by hand after creation must survive the next save, even though the save replaces
  // the whole file.
  fs::permissions(file(), fs::perms(0640));
  ASSERT_TRUE(set_folder_icon_entry(vault.path(), "B", std::string("leaf")));
  EXPECT_EQ(fs::status(file()).permissions(), fs::perms(0640));
}

TEST_F(FolderIconsTest, RenameMovesTheFolderAndItsDescendantsByWholeNames) {
  // Projects2 shares a prefix with Projects but is not below it, and Work already has an icon.
  write_folder_icons(vault.path(), {{"Projects", "a"}, {"Projects/2024", "b"}, {"Projects2", "c"}, {"Work", "old"}});
  // The target's trailing slash is dropped. Projects becomes Work and Projects/2024 becomes
  // Work/2024, while Projects2 stays. The existing Work value is overwritten by a.
  ASSERT_TRUE(rename_folder_icon_entries(vault.path(), "Projects", "Work/"));
  FolderIconTable expected{{"Work", "a"}, {"Work/2024", "b"}, {"Projects2", "c"}};
  EXPECT_EQ(read_vault_folder_icons(vault.path()), expected);
}

TEST_F(FolderIconsTest, RemoveDropsTheFolderAndItsDescendantsOnly) {
  write_folder_icons(vault.path(), {{"Projects", "a"}, {"Projects/2024", "b"}, {"Projects2", "c"}});
  // The timestamp proves that a removal matching nothing leaves the file untouched.
  const auto before = fs::last_write_time(file());
  ASSERT_TRUE(remove_folder_icon_entries(vault.path(), "Elsewhere"));
  EXPECT_EQ(fs::last_write_time(file()), before);  // nothing matched, nothing written

  // Surrounding backslashes are normalised away, so this call removes Projects and Projects/2024
  // but keeps Projects2.
  ASSERT_TRUE(remove_folder_icon_entries(vault.path(), "\\Projects\\"));
  FolderIconTable expected{{"Projects2", "c"}};
  EXPECT_EQ(read_vault_folder_icons(vault.path()), expected);
}

}  // namespace
}  // namespace brelto::vault
