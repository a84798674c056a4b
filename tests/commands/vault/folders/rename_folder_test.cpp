// rename_vault_folder through the registry: the reply's slash forms, the
// folder icons that follow the folder, and the refusals before anything
// moves.

#include <filesystem>
#include <string>
#include <system_error>

#include "base/atomic_file_testing.hpp"
#include "folder_command_fixture.hpp"
#include "json/record.hpp"
#include "support/temp_folder.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;

// Sets up a folder two levels deep holding a note, plus a plain file beside it for the
// not-a-folder refusal.
class RenameFolderTest : public FolderCommandTest {
 protected:
  void SetUp() override {
    register_both();
    fs::create_directories(active_ / "Projects" / "Old" / "Sub");
    test_support::write_text_file(active_ / "Projects" / "Old" / "Sub" / "note.md", "# Note\n");
    test_support::write_text_file(active_ / "Projects" / "file.md", "x");
  }

  Result<std::string> rename(Json vault, std::string folder, std::string name) {
    return run("rename_vault_folder",
               Json{{"vaultPath", std::move(vault)}, {"folderPath", std::move(folder)}, {"newName", std::move(name)}});
  }
  // Builds the expected reply, a compact JSON object with old_path and new_path keys.
  static std::string reply(std::string_view old_path, std::string_view new_path) {
    return json::write_compact(Json{{"old_path", old_path}, {"new_path", new_path}});
  }
};

// The cases run in sequence, each renaming what the case before it produced. The new name is
// trimmed, backslashes turn into slashes, and the outer spaces of the path are trimmed while its
// trailing slash stays in old_path. A "./" segment is kept in both reply paths although the folder
// lands at the normalised path, and the last case renames the top folder.
TEST_F(RenameFolderTest, RenamesInPlaceAndRepliesSlashForms) {
  const struct {
    const char* folder;
    const char* name;
    const char* old_path;
    const char* new_path;
    const char* lands;
  } cases[] = {
      {"Projects/Old", "  New ", "Projects/Old", "Projects/New", "Projects/New/Sub/note.md"},
      {"Projects\\New", "Newer", "Projects/New", "Projects/Newer", "Projects/Newer/Sub/note.md"},
      {" Projects/Newer/ ", "Again", "Projects/Newer/", "Projects/Again", "Projects/Again/Sub/note.md"},
      {"Projects/./Again/Sub", "Deep", "Projects/./Again/Sub", "Projects/./Again/Deep", "Projects/Again/Deep/note.md"},
      {"Projects", "Work", "Projects", "Work", "Work/Again/Deep/note.md"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rename(active_.string(), c.folder, c.name), Result<std::string>(reply(c.old_path, c.new_path)))
        << c.folder;
    EXPECT_TRUE(fs::is_regular_file(active_ / c.lands)) << c.folder;
  }
}

// Renaming to the same name replies with identical paths and leaves the icon file untouched, so
// its modification time does not change.
TEST_F(RenameFolderTest, TheSameNameChangesNothing) {
  store_icons(active_, {{"Projects/Old", "star"}});
  const auto before = fs::last_write_time(brelto::vault::folder_icons_path(active_));
  EXPECT_EQ(rename(active_.string(), "Projects/Old", "Old"), Result<std::string>(reply("Projects/Old", "Projects/Old")));
  EXPECT_TRUE(fs::is_directory(active_ / "Projects" / "Old"));
  EXPECT_EQ(fs::last_write_time(brelto::vault::folder_icons_path(active_)), before);
}

// Icons move by whole path segments: Projects/Older is not under Projects/Old and keeps its entry,
// while the stale Projects/New entry is replaced by the one that moved.
TEST_F(RenameFolderTest, IconsOfTheFolderAndEveryFolderBelowFollowIt) {
  store_icons(active_, {{"Projects/Old", "star"},
                        {"Projects/Old/Sub", "leaf"},
                        {"Projects/Older", "keep"},
                        {"Projects/New", "replaced"}});
  ASSERT_TRUE(rename(active_.string(), "Projects/Old", "New"));
  EXPECT_EQ(icons(active_), (std::map<std::string, std::string>{
                                {"Projects/New", "star"}, {"Projects/New/Sub", "leaf"}, {"Projects/Older", "keep"}}));
}

TEST_F(RenameFolderTest, AnIconFileThatCannotBeWrittenIsLoggedAndTheRenameStands) {
  store_icons(active_, {{"Projects/Old", "star"}});
  // The icon file's replacement fails just before its rename, even for root.
  ::brelto::detail::ScopedBeforeRenameHook failing_icon_write([](const fs::path& temp) -> std::error_code {
    if (!temp.filename().string().starts_with(".folder-icons.json.")) return {};
    return std::make_error_code(std::errc::io_error);
  });
  // Drains log lines left over from setup, so the count below covers only this rename.
  log_lines();
  ASSERT_TRUE(rename(active_.string(), "Projects/Old", "New"));
  EXPECT_TRUE(fs::is_directory(active_ / "Projects" / "New"));
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].target, "brelto_lib::vault::folders");
  EXPECT_TRUE(lines[0].message.starts_with("Folder renamed but folder-icon metadata could not follow: "))
      << lines[0].message;
  // Without entries to move nothing is written or logged.
  ASSERT_TRUE(rename(active_.string(), "Projects/New", "Other"));
  EXPECT_TRUE(log_lines().empty());
}

// Covers Windows forms too: a backslash root, a drive root and a drive-relative path are all
// refused as non-relative. A taken target is named by its full path, and a link out of the vault
// is refused whether it is named itself or through a path below it.
TEST_F(RenameFolderTest, RefusesBeforeAnythingMoves) {
  fs::create_directories(active_ / "Projects" / "Taken");
  fs::create_directories(outside_ / "victim");
  fs::create_directory_symlink(outside_, active_ / "out");
  const struct {
    const char* folder;
    const char* name;
    const char* error;
  } cases[] = {
      {"   ", "x", "Folder path cannot be empty"},
      {"/Projects", "x", "Folder path must be relative to the vault root"},
      {"\\Windows", "x", "Folder path must be relative to the vault root"},
      {"C:\\Windows", "x", "Folder path must be relative to the vault root"},
      {"C:notes", "x", "Folder path must be relative to the vault root"},
      {"../x", "x", "Folder path cannot escape the vault root"},
      {"Projects/../..", "x", "Folder path cannot escape the vault root"},
      {"Projects/Old", "   ", "Folder name cannot be empty"},
      {"Projects/Old", "a/b", "Invalid folder name"},
      {"Projects/Old", "..", "Invalid folder name"},
      {"Projects/Missing ", "x", "Folder does not exist: Projects/Missing "},
      {"Projects/file.md", "x", "Not a folder: Projects/file.md"},
      {".", "x", "Folder path cannot target the vault root"},
      {"Projects/Old", "Taken", "Folder 'Projects/Taken' already exists"},
      {"out", "x", "Folder path cannot escape the vault root"},
      {"out/victim", "x", "Folder path cannot escape the vault root"},
  };
  for (const auto& c : cases) {
    auto renamed = rename(active_.string(), c.folder, c.name);
    ASSERT_FALSE(renamed) << c.folder << " -> " << c.name;
    EXPECT_EQ(renamed.error(), c.error) << c.folder << " -> " << c.name;
  }
  // Every refusal left the tree, the outside folder and the link exactly as they were.
  EXPECT_TRUE(fs::is_directory(active_ / "Projects" / "Old" / "Sub"));
  EXPECT_TRUE(fs::is_directory(outside_ / "victim"));
  EXPECT_TRUE(fs::is_symlink(active_ / "out"));
}

// The boundary's refusals are rows of the command refusal table
// (tests/commands/command_refusals_test.cpp).
TEST_F(RenameFolderTest, OnlyARegisteredVaultIsChanged) {
  // The folder's own checks come first.
  auto renamed = rename(outside_.string(), "../x", "New");
  // The outside folder is not a registered vault, yet the path check runs first and decides the
  // error.
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error(), "Folder path cannot escape the vault root");
  // A registered vault other than the active one is fine.
  fs::create_directories(other_ / "Old");
  EXPECT_EQ(rename(other_.string(), "Old", "New"), Result<std::string>(reply("Old", "New")));
}

}  // namespace
}  // namespace brelto::commands::testing
