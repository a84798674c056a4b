// What the folder commands tell the note cache and the search index: every
// folder created, renamed or removed (and the notes that moved with it), so
// the next listing and the next search see the folders as they are now.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "folder_command_fixture.hpp"
#include "support/scoped_cache_dir.hpp"
#include "support/temp_folder.hpp"
#include "support/vault_marks.hpp"
#include "vault/cache/cached_scan.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;
using test_support::expected_marks;
using test_support::take_vault_marks;
using test_support::VaultMarks;

class FolderMarksTest : public FolderCommandTest {
 protected:
  void SetUp() override {
    register_both();
    test_support::write_text_file(active_ / "Projects" / "Old" / "Sub" / "note.md", "# Note\n");
    test_support::write_text_file(active_ / "Trash" / "gone.md", "# Gone\n");
    take_vault_marks(active_);
  }

  std::vector<std::string> listed_paths() {
    auto entries = vault::cache::scan_vault_with_cache(active_);
    EXPECT_TRUE(entries) << entries.error();
    std::vector<std::string> paths;
    if (entries) {
      for (const auto& entry : *entries) paths.push_back(entry.path);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  test_support::TempFolder cache_{"brelto-folder-marks"};
  test_support::ScopedCacheDir cache_env_{cache_.path()};
};

TEST_F(FolderMarksTest, EveryFolderChangeMarksWhatItChanged) {
  const std::string vault = active_.string();
  struct Case {
    std::string command;
    Json args;
    std::vector<fs::path> changed;
    vault::cache::DirtyKeys keys;
  };
  const std::vector<Case> cases = {
      {"create_vault_folder", {{"vaultPath", vault}, {"folderName", "Inbox"}, {"parentPath", "Projects"}},
       {active_ / "Projects/Inbox"}, {"projects/inbox"}},
      // The notes below a renamed folder changed their paths.
      {"rename_vault_folder", {{"vaultPath", vault}, {"folderPath", "Projects/Old"}, {"newName", "New"}},
       {active_ / "Projects/Old", active_ / "Projects/New", active_ / "Projects/New/Sub/note.md"},
       {"projects/old", "projects/new", "projects/new/sub/note.md"}},
      {"delete_vault_folder", {{"vaultPath", vault}, {"folderPath", "Trash"}}, {active_ / "Trash"}, {"trash"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(run(c.command, c.args)) << c.command << " " << c.args.dump();
    EXPECT_EQ(take_vault_marks(active_), expected_marks(c.changed, c.keys)) << c.command;
  }
  // Refusals change nothing and mark nothing.
  ASSERT_FALSE(run("rename_vault_folder", Json{{"vaultPath", vault}, {"folderPath", "Missing"}, {"newName", "X"}}));
  ASSERT_FALSE(run("delete_vault_folder", Json{{"vaultPath", vault}, {"folderPath", "Missing"}}));
  ASSERT_FALSE(run("create_vault_folder", Json{{"vaultPath", vault}, {"folderName", "Projects"}}));
  EXPECT_EQ(take_vault_marks(active_), VaultMarks{});

  // A folder made again where the vault was must not be answered from what
  // the caches remember of the old one.
  ASSERT_TRUE(run("delete_vault_folder_from_disk", Json{{"vaultPath", vault}}));
  EXPECT_EQ(take_vault_marks(active_), expected_marks({active_}, {""}));
}

// The note cache knows notes by keys that may not tell letter case apart:
// after a rename in letter case only, the listing still gives paths that
// exist.
TEST_F(FolderMarksTest, ARenameInLetterCaseOnlyIsListedUnderTheNewPaths) {
  const std::string trash_note = (active_ / "Trash/gone.md").string();
  ASSERT_EQ(listed_paths(), (std::vector<std::string>{(active_ / "Projects/Old/Sub/note.md").string(), trash_note}));
  ASSERT_TRUE(
      run("rename_vault_folder", Json{{"vaultPath", active_.string()}, {"folderPath", "Projects/Old"}, {"newName", "old"}}));
  ASSERT_TRUE(fs::is_regular_file(active_ / "Projects/old/Sub/note.md"));
  EXPECT_EQ(listed_paths(), (std::vector<std::string>{(active_ / "Projects/old/Sub/note.md").string(), trash_note}));
}

}  // namespace
}  // namespace brelto::commands::testing
