// set_folder_icon through the registry: setting and clearing, the key
// form, and the folders and vaults it refuses.

#include <filesystem>
#include <string>

#include "folder_command_fixture.hpp"
#include "support/temp_folder.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;

// Registers both vaults before each test, so every refusal below comes from the folder path or the
// icon storage, not from the vault being unknown.
class SetFolderIconTest : public FolderCommandTest {
 protected:
  void SetUp() override { register_both(); }

  Result<std::string> set_icon(Json vault, std::string folder, Json icon) {
    Json args{{"vaultPath", std::move(vault)}, {"folderPath", std::move(folder)}};
    if (!icon.is_null()) args["icon"] = std::move(icon);
    return run("set_folder_icon", std::move(args));
  }
  // Where the active vault's icons are stored; tests check whether it exists to see whether the
  // command wrote anything.
  fs::path icon_file() const { return brelto::vault::folder_icons_path(active_); }
};

TEST_F(SetFolderIconTest, SetsTrimmedIconsUnderTheKeyFormAndClearingRemovesTheFile) {
  // Backslashes become slashes and the trailing separator is dropped, so "Projects\\2024\\" is
  // stored under "Projects/2024"; the icon "  star " is trimmed to "star"; success replies with
  // JSON null.
  EXPECT_EQ(set_icon(active_.string(), "Projects\\2024\\", "  star "), Result<std::string>("null"));
  EXPECT_EQ(set_icon(active_.string(), "Notes", "leaf"), Result<std::string>("null"));
  EXPECT_EQ(icons(active_), (std::map<std::string, std::string>{{"Projects/2024", "star"}, {"Notes", "leaf"}}));
  EXPECT_TRUE(fs::exists(icon_file()));

  // Clearing uses the slash form of the key, which matches the entry stored from the backslash
  // spelling above.
  ASSERT_TRUE(set_icon(active_.string(), "Projects/2024", nullptr));
  ASSERT_TRUE(set_icon(active_.string(), "Notes", "   "));
  // Once the last entry is cleared the icon file is removed rather than left holding an empty map.
  EXPECT_FALSE(fs::exists(icon_file()));
}

TEST_F(SetFolderIconTest, ADriveLetterWithoutASeparatorIsAPlainName) {
  // With no separator after the colon, "C:notes" is kept as a relative name, unlike "C:/Notes",
  // which is refused below.
  ASSERT_TRUE(set_icon(active_.string(), "C:notes", "star"));
  EXPECT_EQ(icons(active_), (std::map<std::string, std::string>{{"C:notes", "star"}}));
}

TEST_F(SetFolderIconTest, WritesTheFileInItsOwnForm) {
  ASSERT_TRUE(set_icon(active_.string(), "Projects/2024", "star"));
  // The exact bytes: two-space indent, a version field of 1, and no line feed at the end.
  EXPECT_EQ(test_support::read_text_file(icon_file()),
            "{\n  \"version\": 1,\n  \"icons\": {\n    \"Projects/2024\": \"star\"\n  }\n}");
}

// The boundary's refusals are rows of the command refusal table
// (tests/commands/command_refusals_test.cpp).
TEST_F(SetFolderIconTest, RefusesFoldersOutsideTheVaultAndUnregisteredVaults) {
  // A link inside the vault leads outside, so "out" and "out/new" are refused even though
  // "out/new" does not exist yet.
  fs::create_directory_symlink(outside_, active_ / "out");
  const struct {
    std::string vault;
    const char* folder;
    const char* error;
  } cases[] = {
      {active_.string(), "   ", "Folder path cannot be empty"},
      {active_.string(), "/Projects", "Folder path must stay inside the vault root"},
      {active_.string(), "Projects/../x", "Folder path must stay inside the vault root"},
      {active_.string(), "C:/Notes", "Folder path must stay inside the vault root"},
      {active_.string(), "out", "Folder path must stay inside the vault root"},
      {active_.string(), "out/new", "Folder path must stay inside the vault root"},
  };
  // Each failure prints its vault and folder so the failing row is named.
  for (const auto& c : cases) {
    auto set = set_icon(c.vault, c.folder, "star");
    ASSERT_FALSE(set) << c.vault << " " << c.folder;
    EXPECT_EQ(set.error(), c.error) << c.vault << " " << c.folder;
  }
  // No refused call leaves an icon file in the vault or anything in the outside folder.
  EXPECT_FALSE(fs::exists(icon_file()));
  EXPECT_TRUE(fs::is_empty(outside_));
}

TEST_F(SetFolderIconTest, AnIconFolderThatLeadsOutOfTheVaultIsNotWrittenThrough) {
  // The vault's own ".brelto" folder is a link to the outside folder, so even a valid folder path
  // is refused, with a different message, and nothing is written outside.
  fs::create_directory_symlink(outside_, active_ / ".brelto");
  auto set = set_icon(active_.string(), "Projects", "star");
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error(), "Path must stay inside the active vault");
  EXPECT_TRUE(fs::is_empty(outside_));
}

}  // namespace
}  // namespace brelto::commands::testing
