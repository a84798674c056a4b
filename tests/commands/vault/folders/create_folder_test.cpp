// create_vault_folder through the registry: where the folder lands, the
// name and path checks, and which vaults it may write to.

#include <filesystem>
#include <string>

#include "folder_command_fixture.hpp"
#include "support/temp_folder.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;

class CreateFolderTest : public FolderCommandTest {
 protected:
  void SetUp() override { register_both(); }

  Result<std::string> create(Json vault, std::string name, Json parent = nullptr) {
    Json args{{"vaultPath", std::move(vault)}, {"folderName", std::move(name)}};
    if (!parent.is_null()) args["parentPath"] = std::move(parent);
    return run("create_vault_folder", std::move(args));
  }
};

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

TEST_F(CreateFolderTest, ABlankVaultPathMeansTheActiveVaultAndAnotherRegisteredOneIsAccepted) {
  ASSERT_TRUE(create("  ", "InActive"));
  EXPECT_TRUE(fs::is_directory(active_ / "InActive"));
  ASSERT_TRUE(create(other_.string(), "InOther"));
  EXPECT_TRUE(fs::is_directory(other_ / "InOther"));
}

TEST_F(CreateFolderTest, RefusesBadNamesAndPathsThatLeaveTheVault) {
  test_support::write_text_file(active_ / "taken.md", "x");
  fs::create_directories(active_ / "Existing");
  fs::create_directory_symlink(outside_, active_ / "out");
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
      {"..", nullptr, "Path must stay inside the active vault"},
      {"", nullptr, "Path must stay inside the active vault"},
      {"x", "../outside", "Path must stay inside the active vault"},
      {"x", "/tmp", "Path must stay inside the active vault"},
      {"x", "out", "Path must stay inside the active vault"},
      {"x", "out/deeper", "Path must stay inside the active vault"},
  };
  for (const auto& c : cases) {
    auto created = create(active_.string(), c.name, c.parent);
    ASSERT_FALSE(created) << c.name << " in " << c.parent.dump();
    EXPECT_EQ(created.error(), c.error) << c.name << " in " << c.parent.dump();
  }
  EXPECT_TRUE(fs::is_empty(outside_));
}

TEST_F(CreateFolderTest, AnUnregisteredFolderIsNotAVaultToWriteTo) {
  for (const std::string& vault : {outside_.string(), std::string("/")}) {
    auto created = create(vault, "x");
    ASSERT_FALSE(created) << vault;
    EXPECT_EQ(created.error(), "Vault path must match the active vault") << vault;
  }
  // Without an active vault too: only a known vault may be written to.
  register_vaults({other_.string()}, std::nullopt);
  auto created = create(outside_.string(), "x");
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), "Vault path must match the active vault");
  EXPECT_TRUE(fs::is_empty(outside_));
}

TEST_F(CreateFolderTest, MissingArgumentsAreRefusedByTheArgumentReader) {
  auto created = run("create_vault_folder", Json{{"vaultPath", active_.string()}});
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(),
            "invalid args `folderName` for command `create_vault_folder`: command create_vault_folder missing required key folderName");
}

}  // namespace
}  // namespace brelto::commands::testing
