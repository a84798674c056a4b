// delete_vault_folder through the registry, and remove_vault_folder as the
// rename and move commands call it: what goes, what the watcher is told,
// the icons dropped, and the refusals that leave everything in place.

#include <filesystem>
#include <string>
#include <system_error>

#include "base/atomic_file_testing.hpp"
#include "commands/vault/folders/remove_vault_folder.hpp"
#include "folder_command_fixture.hpp"
#include "support/temp_folder.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;

class DeleteFolderTest : public FolderCommandTest {
 protected:
  void SetUp() override {
    register_both();
    fs::create_directories(active_ / "Projects" / "2024");
    test_support::write_text_file(active_ / "Projects" / "2024" / "plan.md", "# Plan\n");
    test_support::write_text_file(active_ / "Projects" / "readme.md", "x");
    fs::create_directories(active_ / "Projects2");
  }

  Result<std::string> remove(Json vault, std::string folder) {
    return run("delete_vault_folder", Json{{"vaultPath", std::move(vault)}, {"folderPath", std::move(folder)}});
  }
};

TEST_F(DeleteFolderTest, RemovesTheFolderWithItsNotesAndRepliesThePathAsSent) {
  EXPECT_EQ(remove(active_.string(), " Projects\\ "), Result<std::string>(quoted(" Projects\\ ")));
  EXPECT_FALSE(fs::exists(active_ / "Projects"));
  EXPECT_TRUE(fs::is_directory(active_ / "Projects2"));
  // The watcher counts everything that was below it as the app's own change.
  EXPECT_TRUE(vault_watcher::is_self_write(active_ / "Projects" / "2024" / "plan.md"));
  EXPECT_FALSE(vault_watcher::is_self_write(active_ / "Projects2" / "x.md"));
}

TEST_F(DeleteFolderTest, DropsTheIconsOfTheFolderAndEveryFolderBelow) {
  store_icons(active_, {{"Projects", "a"}, {"Projects/2024", "b"}, {"Projects2", "c"}});
  ASSERT_TRUE(remove(active_.string(), "Projects"));
  EXPECT_EQ(icons(active_), (std::map<std::string, std::string>{{"Projects2", "c"}}));
}

TEST_F(DeleteFolderTest, AFolderWithoutIconsLeavesTheIconFileAlone) {
  store_icons(active_, {{"Projects2", "c"}, {"Elsewhere", "d"}});
  // The icon file's replacement fails just before its rename, even for root.
  ::brelto::detail::ScopedBeforeRenameHook failing_icon_write([](const fs::path& temp) -> std::error_code {
    if (!temp.filename().string().starts_with(".folder-icons.json.")) return {};
    return std::make_error_code(std::errc::io_error);
  });
  log_lines();
  ASSERT_TRUE(remove(active_.string(), "Projects/2024"));
  EXPECT_TRUE(log_lines().empty());
  // With entries to drop, a file that cannot be written is logged and the
  // deletion still stands.
  auto removed = remove(active_.string(), "Projects2");
  ASSERT_TRUE(removed);
  EXPECT_FALSE(fs::exists(active_ / "Projects2"));
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].target, "brelto_lib::vault::folders");
  EXPECT_TRUE(lines[0].message.starts_with("Folder deleted but folder-icon metadata could not be cleaned: "));
}

TEST_F(DeleteFolderTest, RefusesWithoutRemovingAnything) {
  fs::create_directories(outside_ / "victim");
  test_support::write_text_file(outside_ / "victim" / "keep.md", "keep");
  fs::create_directory_symlink(outside_, active_ / "out");
  fs::create_directory_symlink(active_, active_ / "self");
  const struct {
    const char* folder;
    const char* error;
  } cases[] = {
      {"", "Folder path cannot be empty"},
      {".", "Folder path cannot target the vault root"},
      {"./", "Folder path cannot target the vault root"},
      {"/tmp", "Folder path must be relative to the vault root"},
      {"..", "Folder path cannot escape the vault root"},
      {"Projects/../../outside", "Folder path cannot escape the vault root"},
      {"Missing", "Folder does not exist: Missing"},
      {"Projects/readme.md", "Not a folder: Projects/readme.md"},
      {"out", "Folder path cannot escape the vault root"},
      {"out/victim", "Folder path cannot escape the vault root"},
      {"self", "Folder path cannot target the vault root"},
  };
  for (const auto& c : cases) {
    auto removed = remove(active_.string(), c.folder);
    ASSERT_FALSE(removed) << c.folder;
    EXPECT_EQ(removed.error(), c.error) << c.folder;
  }
  EXPECT_TRUE(fs::is_regular_file(outside_ / "victim" / "keep.md"));
  EXPECT_TRUE(fs::is_regular_file(active_ / "Projects" / "2024" / "plan.md"));
}

// The boundary's refusals are rows of the command refusal table
// (tests/commands/command_refusals_test.cpp).
TEST_F(DeleteFolderTest, OnlyARegisteredVaultIsChanged) {
  // The folder's own checks come first.
  auto removed = remove(outside_.string(), ".");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), "Folder path cannot target the vault root");
}

TEST_F(DeleteFolderTest, TheServiceRepliesTheSlashForm) {
  EXPECT_EQ(remove_vault_folder(active_, "Projects\\2024"), Result<std::string>("Projects/2024"));
  EXPECT_FALSE(fs::exists(active_ / "Projects" / "2024"));
  EXPECT_TRUE(fs::exists(active_ / "Projects" / "readme.md"));
}

}  // namespace
}  // namespace brelto::commands::testing
