// The permanent removal routines: what they refuse, what they remove (a
// link, never its target), what they log and record as the app's own write.

#include "commands/vault/deletion/note_trash.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/registered_vaults.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::commands {
namespace {

namespace fs = std::filesystem;
using test_support::write_text_file;
using BoundaryTest = test_support::RegisteredVaults;

// Log target under which the trash routines write their messages; the tests compare the exact
// sequence recorded under it, so any change to a message's wording or order fails them.
constexpr std::string_view kTarget = "brelto_lib::vault::trash";

// Each test starts with a plain note, a target file with a symlink pointing at it, an empty
// folder, and a path that is never created, all inside the active vault of the registered vaults.
class NoteTrashTest : public BoundaryTest {
 protected:
  // These initialisers read active_ from the base class, which is constructed before any derived
  // member, so the paths are complete before SetUp runs.
  fs::path note_ = active_ / "a.md";
  fs::path target_ = active_ / "target.md";
  fs::path link_ = active_ / "link.md";
  fs::path folder_ = active_ / "folder";
  fs::path missing_ = active_ / "missing.md";

  void SetUp() override {
    write_text_file(note_, "a");
    write_text_file(target_, "target");
    // The link holds the target's absolute path, so reading target_ afterwards shows whether a
    // removal followed the link or only took the link itself.
    fs::create_symlink(target_, link_);
    fs::create_directories(folder_);
  }
};

// The cases share one fixture and run in order, so the note and the link are gone before the
// refusals are tried; a dangling link counts as missing because its existence is judged through
// the link, and it stays on disk.
TEST_F(NoteTrashTest, TrashNoteFileRemovesFilesAndLinksOnly) {
  fs::create_symlink(active_ / "nowhere.md", active_ / "dangling.md");
  struct Case {
    fs::path path;
    std::string error;  // empty: removed
  };
  const std::vector<Case> cases = {
      {note_, ""},
      {link_, ""},  // the link goes, its target stays
      {missing_, "File does not exist: " + missing_.string()},
      {active_ / "dangling.md", "File does not exist: " + (active_ / "dangling.md").string()},
      {folder_, "Path is not a file: " + folder_.string()},
  };
  for (const auto& c : cases) {
    auto result = trash_note_file(c.path);
    if (c.error.empty()) {
      // On success the result carries the removed path as text, which is the same string the
      // caller passed in.
      ASSERT_TRUE(result) << c.path << ": " << result.error();
      EXPECT_EQ(*result, c.path.string());
      // symlink_status does not follow links, so this fails if a removed link was left behind,
      // even when its target still exists.
      EXPECT_FALSE(fs::exists(fs::symlink_status(c.path))) << c.path;
    } else {
      ASSERT_FALSE(result) << c.path;
      EXPECT_EQ(result.error(), c.error);
    }
  }
  EXPECT_EQ(test_support::read_text_file(target_), "target");
  EXPECT_TRUE(fs::is_directory(folder_));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(active_ / "dangling.md")));
  // Only the two removals log here: the single-file routine returns its refusals as errors without
  // writing them to this target.
  EXPECT_EQ(log_.messages(kTarget), (std::vector<std::string>{"Permanently deleted note: " + note_.string(),
                                                             "Permanently deleted note: " + link_.string()}));
  EXPECT_TRUE(vault_watcher::is_self_write(note_));
  EXPECT_TRUE(vault_watcher::is_self_write(link_));
  EXPECT_FALSE(vault_watcher::is_self_write(folder_));  // refused before anything was recorded
}

// /proc/self/status is a procfs entry that unlink refuses, so the failure comes from the system
// rather than from the routine's own checks.
TEST_F(NoteTrashTest, TrashNoteFileReportsARemovalTheSystemRefuses) {
  // A regular file nobody can unlink, root included.
  const fs::path pinned = "/proc/self/status";
  ASSERT_TRUE(fs::is_regular_file(pinned));
  auto result = trash_note_file(pinned);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Failed to delete /proc/self/status: ")) << result.error();
  EXPECT_TRUE(fs::exists(pinned));
  EXPECT_TRUE(vault_watcher::is_self_write(pinned));  // recorded before the attempt
  // The batch routine drops a failed path from its result instead of returning an error, so one
  // failure yields an empty list.
  EXPECT_EQ(trash_note_files({pinned.string()}), std::vector<std::string>{});
}

TEST_F(NoteTrashTest, TrashNoteFileReportsAFailedRemoval) {
  // Directory permission bits do not stop root from unlinking, so the test has nothing to show
  // when run as root.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  fs::create_directories(active_ / "locked");
  const fs::path locked = active_ / "locked" / "n.md";
  write_text_file(locked, "n");
  // With the write bit cleared on the folder, its entries can be listed and read but not unlinked,
  // so the error ends in the system's "Permission denied" text.
  fs::permissions(active_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  auto result = trash_note_file(locked);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Failed to delete " + locked.string() + ": Permission denied");
  EXPECT_TRUE(fs::exists(locked));
  EXPECT_TRUE(vault_watcher::is_self_write(locked));  // recorded before the attempt
}

// The batch keeps input order. The second note_ entry finds the file already removed and is
// skipped, and the folder is attempted rather than refused, so the log shows "Is a directory". The
// three warnings are the missing path, the folder and the repeated note.
TEST_F(NoteTrashTest, TrashNoteFilesListsOnlyWhatItRemoved) {
  const std::vector<std::string> paths = {note_.string(), missing_.string(), folder_.string(), link_.string(),
                                          note_.string()};
  EXPECT_EQ(trash_note_files(paths), (std::vector<std::string>{note_.string(), link_.string()}));
  EXPECT_FALSE(fs::exists(note_));
  EXPECT_FALSE(fs::exists(fs::symlink_status(link_)));
  EXPECT_EQ(test_support::read_text_file(target_), "target");
  EXPECT_TRUE(fs::is_directory(folder_));  // a folder fails the removal, even an empty one
  EXPECT_TRUE(vault_watcher::is_self_write(folder_));  // recorded although the removal failed
  EXPECT_EQ(log_.messages(kTarget),
            (std::vector<std::string>{
                "Permanently deleted note: " + note_.string(),
                "File does not exist, skipping: " + missing_.string(),
                "Failed to delete " + folder_.string() + ": Is a directory",
                "Permanently deleted note: " + link_.string(),
                "File does not exist, skipping: " + note_.string(),
            }));
  std::size_t warnings = 0;
  // Counts warnings across every log target, not only kTarget.
  for (const auto& record : log_.records()) warnings += record.level == log::Level::Warn ? 1 : 0;
  EXPECT_EQ(warnings, 3u);
  EXPECT_TRUE(trash_note_files({}).empty());
}

}  // namespace
}  // namespace brelto::commands
