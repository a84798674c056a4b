// create_vault_folder through the registry: where the folder lands, the
// name and path checks, and which vaults it may write to.

#include <filesystem>
#include <string>

#include "folder_command_fixture.hpp"
#include "support/temp_folder.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;

// Registers both vaults; each case below creates its folder in the active vault unless it names
// another.
class CreateFolderTest : public FolderCommandTest {
 protected:
  void SetUp() override { register_both(); }

  // A null parent leaves the key out entirely, so an absent parentPath can be told apart from an
  // explicit empty one.
  Result<std::string> create(Json vault, std::string name, Json parent = nullptr) {
    Json args{{"vaultPath", std::move(vault)}, {"folderName", std::move(name)}};
    if (!parent.is_null()) args["parentPath"] = std::move(parent);
    return run("create_vault_folder", std::move(args));
  }
};

// The reply is the folder name as a JSON string. Missing parents are created, a trailing slash or
// a backslash in the parent reads as a plain separator, an empty parent means the vault root, and
// a leading space stays part of the name.
TEST_F(CreateFolderTest, CreatesTheFolderAndItsMissingParents) {
  const struct {
    const char* name;
    Json parent;
    fs::path expected;
  } cases[] = {
      {"Projects", nullptr, "Projects"},
      {"Q1", "Work/2024", "Work/2024/Q1"},
      {"Q2", "Work/2024/", "Work/2024/Q2"},
      {"Q3", "Work\\2024", "Work/2024/Q3"},
      {"Loose", "", "Loose"},
      {" Spaced", nullptr, " Spaced"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(create(active_.string(), c.name, c.parent), Result<std::string>(quoted(c.name))) << c.name;
    EXPECT_TRUE(fs::is_directory(active_ / c.expected)) << c.name;
  }
}

// A blank vaultPath falls back to the active vault, while a registered vault other than the active
// one is written to as given.
TEST_F(CreateFolderTest, ABlankVaultPathMeansTheActiveVaultAndAnotherRegisteredOneIsAccepted) {
  ASSERT_TRUE(create("  ", "InActive"));
  EXPECT_TRUE(fs::is_directory(active_ / "InActive"));
  ASSERT_TRUE(create(other_.string(), "InOther"));
  EXPECT_TRUE(fs::is_directory(other_ / "InOther"));
}

// The boundary's refusals are rows of the command refusal table
// (tests/commands/command_refusals_test.cpp).
TEST_F(CreateFolderTest, RefusesBadNamesAndPathsThatLeaveTheVault) {
  // A file with the requested name counts as already existing, just as a folder does.
  test_support::write_text_file(active_ / "taken.md", "x");
  fs::create_directories(active_ / "Existing");
  const struct {
    const char* name;
    Json parent;
    const char* error;
  } cases[] = {
      {"a/b", nullptr, "Invalid folder name"},
      {"con", nullptr, "Invalid folder name"},
      {"Report.", nullptr, "Invalid folder name"},
      {"Existing", nullptr, "Folder 'Existing' already exists"},
      {"taken.md", nullptr, "Folder 'taken.md' already exists"},
  };
  for (const auto& c : cases) {
    auto created = create(active_.string(), c.name, c.parent);
    ASSERT_FALSE(created) << c.name << " in " << c.parent.dump();
    EXPECT_EQ(created.error(), c.error) << c.name << " in " << c.parent.dump();
  }
  // No refusal created anything in the unregistered folder.
  EXPECT_TRUE(fs::is_empty(outside_));
}

// Without folderName the argument reader refuses before any folder check runs.
TEST_F(CreateFolderTest, MissingArgumentsAreRefusedByTheArgumentReader) {
  auto created = run("create_vault_folder", Json{{"vaultPath", active_.string()}});
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(),
            "invalid args `folderName` for command `create_vault_folder`: command create_vault_folder missing required key folderName");
}

}  // namespace
}  // namespace brelto::commands::testing
