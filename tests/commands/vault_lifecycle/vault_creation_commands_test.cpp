// The vault creation and location-browsing commands through the registry:
// arguments, reply shapes, and that none of them touches the vault list.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "app_config/config_roots.hpp"
#include "commands/command_fixture.hpp"
#include "paths/path_forms.hpp"
#include "support/temp_folder.hpp"
#include "vault_lifecycle/guidance/agents_guidance.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;
using Json = json::Value;
using test_support::read_text_file;
using test_support::write_text_file;

// The error reply for an unregistered app root: the i18n-error prefix, then the key with empty
// values as JSON.
const std::string kRootUnavailableReply =
    R"(brelto:i18n-error:{"key":"mobile.appVault.rootUnavailable","values":{}})";

// The reply text of a JSON string.
std::string path_reply(const fs::path& path) { return Json(path.string()).dump(); }

// Fixture whose TearDown checks that vaults.json reads the same as before SetUp, so each test also
// shows its commands leave the vault list alone.
class VaultCreationCommands : public CommandTest {
 protected:
  void SetUp() override {
    // The home folder is created first, so "~" paths and the home listing have a folder to
    // resolve.
    fs::create_directories(config_.home());
    register_both();
    vault_list_before_ = config_.read("vaults.json");
  }
  void TearDown() override { EXPECT_EQ(config_.read("vaults.json"), vault_list_before_) << "the vault list changed"; }

  std::string vault_list_before_;
};

TEST_F(VaultCreationCommands, CreateEmptyVaultExpandsTheHomeAndAnswersTheCanonicalPath) {
  const fs::path vault = config_.home() / "Vaults" / "New Vault";
  // "~/Vaults/New Vault" expands against the configured home. The reply is the canonical path, and
  // the new folder is seeded with AGENTS.md and the welcome note.
  EXPECT_EQ(run("create_empty_vault", {{"targetPath", "~/Vaults/New Vault"}}),
            Result<std::string>(path_reply(paths::canonicalize_path(vault))));
  EXPECT_EQ(read_text_file(vault / vault_lifecycle::kAgentsMdName), vault_lifecycle::agents_md_template());
  EXPECT_EQ(read_text_file(vault / vault_lifecycle::kWelcomeNoteName), vault_lifecycle::welcome_note_text());

  // A link to the vault answers the folder it leads to.
  fs::create_directories(tmp_ / "empty");
  // A symlink to an empty folder is accepted. The reply names the folder the link leads to, not
  // the link.
  fs::create_directory_symlink(tmp_ / "empty", tmp_ / "link");
  EXPECT_EQ(run("create_empty_vault", {{"targetPath", (tmp_ / "link").string()}}),
            Result<std::string>(path_reply(tmp_ / "empty")));
}

TEST_F(VaultCreationCommands, CreateEmptyVaultRefusals) {
  // A folder that holds only a hidden file still counts as not empty.
  write_text_file(tmp_ / "full" / ".hidden", "");
  write_text_file(tmp_ / "file.md", "");
  // The snapshot is compared after every refusal, so no case creates or changes anything on disk.
  const auto before = disk();
  struct Case {
    Json args;
    std::string error;
  };
  const Case cases[] = {
      {{{"targetPath", (tmp_ / "full").string()}},
       R"(brelto:i18n-error:{"key":"vault.create.notEmpty","values":{}})"},
      {{{"targetPath", (tmp_ / "file.md").string()}},
       R"(brelto:i18n-error:{"key":"vault.create.notAFolder","values":{}})"},
      // Cut short at the NUL it would name another folder.
      {{{"targetPath", (tmp_ / "full").string() + std::string(1, '\0') + "x"}},
       "Path must not contain a NUL character"},
      {Json::object(),
       "invalid args `targetPath` for command `create_empty_vault`: command create_empty_vault missing required key "
       "targetPath"},
  };
  // Each refusal is the error text wrapped by fail. The missing-key text comes from argument
  // reading, before the command body runs.
  for (const Case& c : cases) EXPECT_EQ(run("create_empty_vault", c.args), Result<std::string>(fail(c.error))) << c.args;
  EXPECT_EQ(disk(), before);
}

TEST_F(VaultCreationCommands, CreateDefaultVaultUsesTheDocumentsFolder) {
  const fs::path documents = config_.home() / "Documents";
  // Getting Started already holds a note, so the default vault goes to the next free name,
  // "Getting Started 2".
  write_text_file(documents / "Getting Started" / "mine.md", "");
  EXPECT_EQ(run("create_default_vault", Json::object()),
            Result<std::string>(path_reply(documents / "Getting Started 2")));
  EXPECT_TRUE(fs::exists(documents / "Getting Started 2" / vault_lifecycle::kAgentsMdName));
}

// This binary never registers an app root.
TEST_F(VaultCreationCommands, AppVaultsNeedTheRegisteredRoot) {
  ASSERT_FALSE(app_config::app_vaults_dir());
  // Without a root, both the root query and a valid name fail with rootUnavailable.
  EXPECT_EQ(run("get_app_vault_root", Json::object()), Result<std::string>(fail(kRootUnavailableReply)));
  EXPECT_EQ(run("create_app_vault", {{"name", "Notes"}}), Result<std::string>(fail(kRootUnavailableReply)));
  // "a:b" still gets nameInvalid with no root registered, so the name is checked before the root.
  EXPECT_EQ(run("create_app_vault", {{"name", "a:b"}}),
            Result<std::string>(fail(R"(brelto:i18n-error:{"key":"mobile.appVault.nameInvalid","values":{}})")));
}

// The root is registered once per process, so this runs in a child.
TEST_F(VaultCreationCommands, AppVaultsGoBelowTheRegisteredRoot) {
  // The threadsafe style runs the child in a fresh process of the test binary, so registering the
  // root there leaves this process without one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path data = tmp_ / "data";
  auto child = [&] {
    std::string failures;
    auto check = [&](bool ok, const std::string& what) {
      if (!ok) failures += what + "\n";
    };
    app_config::register_app_config_root(data);
    const auto root = run("get_app_vault_root", Json::object());
    // value_or(error()) puts either the reply or the error text into the failure line.
    check(root == Result<std::string>(path_reply(data / "vaults")), "root: " + root.value_or(root.error()));
    // Asking for the root answers its path without creating the folder.
    check(!fs::exists(data / "vaults"), "the root is not created");
    // The name is trimmed: "  Notes  " becomes the folder Notes, which is created below the root
    // and seeded.
    const auto created = run("create_app_vault", {{"name", "  Notes  "}});
    check(created == Result<std::string>(path_reply(data / "vaults" / "Notes")), "created: " + created.value_or(created.error()));
    check(fs::exists(data / "vaults" / "Notes" / vault_lifecycle::kWelcomeNoteName), "seeded");
    std::cerr << failures;
    std::exit(failures.empty() ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(VaultCreationCommands, BrowseListingKeysAndOrder) {
  const fs::path root = tmp_ / "browse";
  write_text_file(root / "beta" / "a.md", "");
  fs::create_directories(root / "Alpha");
  // The listing holds the folder, its parent, and the entries in this order. A folder with a note
  // counts as a vault and not empty; an empty folder counts as empty and not a vault.
  const Json expected = {
      {"path", root.string()},
      {"parent", tmp_.path().string()},
      {"entries",
       Json::array({Json{{"name", "Alpha"}, {"path", (root / "Alpha").string()}, {"is_vault", false}, {"is_empty", true}},
                    Json{{"name", "beta"}, {"path", (root / "beta").string()}, {"is_vault", true}, {"is_empty", false}}})},
      {"truncated", false},
  };
  EXPECT_EQ(run("list_vault_browse_folders", {{"path", root.string()}}), Result<std::string>(expected.dump()));

  // Absent, null or blank: the home folder.
  fs::create_directories(config_.home() / "Documents");
  // Home holds only Documents here, so the home listing has exactly one entry.
  for (const Json& args : {Json::object(), Json{{"path", nullptr}}, Json{{"path", "  "}}}) {
    auto reply = run("list_vault_browse_folders", args);
    ASSERT_TRUE(reply) << reply.error();
    const Json listing = Json::parse(*reply);
    EXPECT_EQ(listing["path"], config_.home().string()) << args;
    EXPECT_EQ(listing["entries"].size(), 1u) << args;
  }
  // Unlike create_empty_vault, this command does not expand "~" and refuses any path that is not
  // absolute.
  EXPECT_EQ(run("list_vault_browse_folders", {{"path", "~/Documents"}}),
            Result<std::string>(fail("Folder path must be absolute")));
}

TEST_F(VaultCreationCommands, CreateBrowseFolderAnswersThePath) {
  // The name is trimmed to Fresh. A second create with the same name is refused with the name in
  // the message.
  EXPECT_EQ(run("create_browse_folder", {{"parent", tmp_.path().string()}, {"name", " Fresh "}}),
            Result<std::string>(path_reply(tmp_ / "Fresh")));
  EXPECT_TRUE(fs::is_directory(tmp_ / "Fresh"));
  EXPECT_EQ(run("create_browse_folder", {{"parent", tmp_.path().string()}, {"name", "Fresh"}}),
            Result<std::string>(fail("A folder named Fresh already exists here")));
}

TEST_F(VaultCreationCommands, CheckVaultExistsAnswersABooleanNeverAnError) {
  write_text_file(tmp_ / "file.md", "");
  fs::create_directories(config_.home() / "Vault");
  // Existing folders answer true, including a registered vault, an unregistered one and a "~"
  // path. A file, a missing path, an empty string and a relative path answer false, never an
  // error.
  const std::pair<std::string, const char*> cases[] = {
      {active_.string(), "true"},        {outside_.string(), "true"},   {"~/Vault", "true"},
      {(tmp_ / "file.md").string(), "false"}, {(tmp_ / "gone").string(), "false"}, {"", "false"},
      {"relative", "false"},
  };
  for (const auto& [path, reply] : cases) {
    EXPECT_EQ(run("check_vault_exists", {{"path", path}}), Result<std::string>(reply)) << path;
  }
}

}  // namespace
}  // namespace brelto::commands::testing
