// delete_vault_folder_from_disk and the default locations through the
// registry: the vault list decides, and no root, home folder or folder
// above it is ever removed.

#include <filesystem>
#include <string>

#include "folder_command_fixture.hpp"
#include "support/temp_folder.hpp"
#include "vault_lifecycle/vault_list.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;

// Unlike the icon tests, nothing is registered in SetUp; each test writes its own vault list.
// SetUp creates the home folder and a note, so a deletion that wrongly went through would lose a
// real file.
class VaultFolderRemovalTest : public FolderCommandTest {
 protected:
  void SetUp() override {
    fs::create_directories(config_.home());
    test_support::write_text_file(active_ / "Inbox" / "note.md", "# Note\n");
  }

  Result<std::string> remove(const std::string& vault) {
    return run("delete_vault_folder_from_disk", Json{{"vaultPath", vault}});
  }
};

TEST_F(VaultFolderRemovalTest, DeletesARegisteredVaultAndKeepsItsListEntry) {
  // The two vaults are listed and other_ is passed as the second argument; the spelling with "//"
  // below still matches the listed active_ folder.
  register_vaults({active_.string(), other_.string()}, other_.string());
  // Another spelling of the same folder is recognised.
  EXPECT_EQ(remove(active_.string() + "//"), Result<std::string>("null"));
  EXPECT_FALSE(fs::exists(active_));
  // The folder is gone from disk, but the list still holds both entries: deleting from disk does
  // not unregister.
  auto list = vault_lifecycle::read_vault_list();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->vaults.size(), 2u);
  // Gone already: nothing to do, and no error.
  EXPECT_EQ(remove(active_.string()), Result<std::string>("null"));
}

TEST_F(VaultFolderRemovalTest, ASubFolderOfTheHomeFolderIsDeleted) {
  const fs::path vault = config_.home() / "Vaults" / "Work";
  fs::create_directories(vault);
  register_vaults({vault.string()}, std::nullopt);
  // "~" is expanded to the test's home folder; only Work is removed, and its parent Vaults stays.
  EXPECT_EQ(remove("~/Vaults/Work"), Result<std::string>("null"));
  EXPECT_FALSE(fs::exists(vault));
  EXPECT_TRUE(fs::is_directory(config_.home() / "Vaults"));
}

TEST_F(VaultFolderRemovalTest, RefusesWhatMustNeverGo) {
  test_support::write_text_file(config_.home() / "keep.txt", "keep");
  test_support::write_text_file(outside_ / "file.md", "x");
  // Links to the home folder and to "/" are registered too, so the checks must hold after the
  // links are resolved.
  fs::create_directory_symlink(config_.home(), tmp_ / "home-link");
  fs::create_directory_symlink("/", tmp_ / "root-link");
  // Every dangerous path is registered, so the refusals below come from the safety checks and not
  // from the list; active_ is passed as the second argument but is not in the list, and it is
  // refused as unregistered.
  register_vaults({"/", config_.home().string(), config_.root().string(), (tmp_ / "home-link").string(),
                   (tmp_ / "root-link").string(), (outside_ / "file.md").string()},
                  active_.string());
  const struct {
    std::string vault;
    const char* error;
  } cases[] = {
      {active_.string(), "Vault is not registered \u2014 refusing to delete the folder"},
      {other_.string(), "Vault is not registered \u2014 refusing to delete the folder"},
      {"/", "Refusing to delete a filesystem root"},
      {(tmp_ / "root-link").string(), "Refusing to delete a filesystem root"},
      {config_.home().string(), "Refusing to delete your home folder"},
      {"~", "Refusing to delete your home folder"},
      {(tmp_ / "home-link").string(), "Refusing to delete your home folder"},
      {config_.root().string(), "Refusing to delete a folder that contains your home folder"},
      {(outside_ / "file.md").string(), "Vault path is not a directory"},
  };
  for (const auto& c : cases) {
    auto removed = remove(c.vault);
    ASSERT_FALSE(removed) << c.vault;
    EXPECT_EQ(removed.error(), c.error) << c.vault;
  }
  // After all the refusals, the home file, the vault note and the outside file are all still
  // there.
  EXPECT_TRUE(fs::is_regular_file(config_.home() / "keep.txt"));
  EXPECT_TRUE(fs::is_regular_file(active_ / "Inbox" / "note.md"));
  EXPECT_TRUE(fs::is_regular_file(outside_ / "file.md"));
}

TEST_F(VaultFolderRemovalTest, AVaultListThatCannotBeReadRefuses) {
  // A vault list that cannot be parsed refuses the deletion instead of proceeding without the
  // list; the parser's detail follows the fixed prefix.
  config_.write("vaults.json", "{ not json");
  auto removed = remove(active_.string());
  ASSERT_FALSE(removed);
  EXPECT_TRUE(removed.error().starts_with("Could not read the vault list: Failed to parse vault list: "))
      << removed.error();
  EXPECT_TRUE(fs::exists(active_));
}

// With no user-dirs file, both defaults derive from home/Documents: the clone parent is the folder
// itself and the vault path is "Getting Started" inside it. Asking for them creates neither.
TEST_F(VaultFolderRemovalTest, DefaultLocationsAreTheDocumentsFolderAndGettingStartedInIt) {
  const fs::path documents = config_.home() / "Documents";
  EXPECT_EQ(run("get_default_vault_path", Json::object()), Result<std::string>(quoted((documents / "Getting Started").string())));
  EXPECT_EQ(run("get_default_clone_parent", Json::object()), Result<std::string>(quoted(documents.string())));
  EXPECT_FALSE(fs::exists(documents));
}

TEST_F(VaultFolderRemovalTest, TheDocumentsFolderOfTheUserDirsFileWins) {
  // Each row below overwrites this file and then asks for both defaults.
  const fs::path user_dirs = config_.root() / "xdg" / "user-dirs.dirs";
  const struct {
    const char* line;
    fs::path documents;
  } cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Papers\"", config_.home() / "Papers"},
      {"# comment\nXDG_DOCUMENTS_DIR=\"/srv/docs\"", "/srv/docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"", config_.home() / "My \"Docs\""},
      {"XDG_DOCUMENTS_DIR=\"relative\"", config_.home() / "Documents"},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"", config_.home() / "Documents"},
  };
  for (const auto& c : cases) {
    test_support::write_text_file(user_dirs, std::string(c.line) + "\n");
    EXPECT_EQ(run("get_default_clone_parent", Json::object()), Result<std::string>(quoted(c.documents.string())))
        << c.line;
    EXPECT_EQ(run("get_default_vault_path", Json::object()),
              Result<std::string>(quoted((c.documents / "Getting Started").string())))
        << c.line;
  }
}

TEST_F(VaultFolderRemovalTest, WithoutAHomeFolderThereIsNoDefaultLocation) {
  // An environment with no variables and no home folder leaves both commands with nothing to build
  // a default from, so both fail with the same message.
  app_config::ScopedEnvironment no_home{app_config::Environment{
      [](const std::string&) -> std::optional<std::string> { return std::nullopt; },
      []() -> std::optional<fs::path> { return std::nullopt; }}};
  for (const char* command : {"get_default_vault_path", "get_default_clone_parent"}) {
    auto reply = run(command, Json::object());
    ASSERT_FALSE(reply) << command;
    EXPECT_EQ(reply.error(), "Could not determine Documents directory") << command;
  }
}

}  // namespace
}  // namespace brelto::commands::testing
