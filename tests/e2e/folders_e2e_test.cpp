// Vault folders through the real executable: create a folder, give it an
// icon, rename it (the icon follows), delete it, and the refusals of paths
// and vaults that would reach outside the registered vault.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/host_session.hpp"

namespace brelto::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::HostSession;
using test_support::Json;
using test_support::Sandbox;
using test_support::read_text_file;
using test_support::register_vault;

// The vault starts empty; `vault/out` is a directory link to `outside`, so `out/victim` spells a
// path inside the vault that lands in `outside/victim`.
class FoldersE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(vault);
    fs::create_directories(outside / "victim");
    std::ofstream(outside / "victim" / "keep.md") << "keep";
    fs::create_directory_symlink(outside, vault / "out");
  }

  // Returns null when the icons file is absent, which lets a test tell "the file was removed"
  // apart from "the file holds an empty map".
  Json icons_file() const {
    const fs::path file = vault / ".brelto" / "folder-icons.json";
    if (!fs::exists(file)) return nullptr;
    return Json::parse(read_text_file(file));
  }

  // Declared first so that `sandbox.root()` is ready when the two paths after it are initialised.
  Sandbox sandbox;
  fs::path vault = sandbox.root() / "vault";
  fs::path outside = sandbox.root() / "outside";
};

TEST_F(FoldersE2E, CreateIconRenameDeleteInARegisteredVault) {
  HostSession host(sandbox);
  // Registers the vault before any command, since the folder commands work only inside a
  // registered vault.
  register_vault(host, vault);

  // `Projects/Old` does not exist yet, so the intermediate folders have to be created; the reply
  // gives only the new folder's name.
  Json created = host.call("create_vault_folder",
                           Json{{"vaultPath", vault.string()}, {"folderName", "Sub"}, {"parentPath", "Projects/Old"}});
  EXPECT_EQ(created["ok"], "Sub") << created.dump();
  ASSERT_TRUE(fs::is_directory(vault / "Projects" / "Old" / "Sub"));

  // The icon is sent as " star " and is expected back trimmed to "star", with one entry per folder
  // path: two in all.
  for (const char* folder : {"Projects/Old", "Projects/Old/Sub"}) {
    Json set = host.call("set_folder_icon", Json{{"vaultPath", vault.string()}, {"folderPath", folder}, {"icon", " star "}});
    EXPECT_TRUE(set.contains("ok") && set["ok"].is_null()) << set.dump();
  }
  Json first = icons_file();
  EXPECT_EQ(first["version"], 1) << first.dump();
  EXPECT_EQ(first["icons"].size(), 2u) << first.dump();
  EXPECT_EQ(first["icons"].value("Projects/Old", ""), "star") << first.dump();

  // The folder is named with a backslash, yet the reply uses `/`; both icon keys move from
  // `Projects/Old...` to `Projects/New...`, and the count stays at 2.
  Json renamed = host.call("rename_vault_folder",
                           Json{{"vaultPath", vault.string()}, {"folderPath", "Projects\\Old"}, {"newName", "New"}});
  EXPECT_EQ(renamed["ok"], (Json{{"old_path", "Projects/Old"}, {"new_path", "Projects/New"}})) << renamed.dump();
  EXPECT_TRUE(fs::is_directory(vault / "Projects" / "New" / "Sub"));
  Json stored = icons_file()["icons"];
  EXPECT_EQ(stored.size(), 2u) << stored.dump();
  EXPECT_EQ(stored.value("Projects/New", ""), "star");
  EXPECT_EQ(stored.value("Projects/New/Sub", ""), "star");

  // Deleting the folder also drops the icon entries of the folder and of its subfolder; with none
  // left, the file itself is gone.
  Json deleted = host.call("delete_vault_folder", Json{{"vaultPath", vault.string()}, {"folderPath", "Projects/New"}});
  EXPECT_EQ(deleted["ok"], "Projects/New") << deleted.dump();
  EXPECT_FALSE(fs::exists(vault / "Projects" / "New"));
  EXPECT_TRUE(icons_file().is_null()) << "the last icons went with the folder";

  // With no `icon` key, the call still answers with `ok` even though `Projects` has no icon.
  Json cleared = host.call("set_folder_icon", Json{{"vaultPath", vault.string()}, {"folderPath", "Projects"}});
  EXPECT_TRUE(cleared.contains("ok")) << cleared.dump();
}

TEST_F(FoldersE2E, NothingReachesOutsideTheVault) {
  HostSession host(sandbox);
  register_vault(host, vault);
  // One row per refused call; a null `error` marks the row whose reply comes from argument
  // checking rather than from the vault boundary.
  const struct {
    const char* command;
    Json args;
    const char* error;
  } cases[] = {
  // The boundary's own refusals are rows of
  // VaultBoundaryE2E.EveryBoundaryRefusalChangesNothing.
      {"rename_vault_folder", {{"vaultPath", vault.string()}, {"folderPath", "../outside/victim"}, {"newName", "y"}},
       "Folder path cannot escape the vault root"},
      {"rename_vault_folder", {{"vaultPath", vault.string()}, {"folderPath", "out/victim"}, {"newName", "y"}},
       "Folder path cannot escape the vault root"},
      {"delete_vault_folder", {{"vaultPath", vault.string()}, {"folderPath", "out/victim"}},
       "Folder path cannot escape the vault root"},
      {"set_folder_icon", {{"vaultPath", vault.string()}, {"folderPath", "out"}, {"icon", "x"}},
       "Folder path must stay inside the vault root"},
      {"delete_vault_folder_from_disk", {{"vaultPath", outside.string()}},
       "Vault is not registered \u2014 refusing to delete the folder"},
      {"delete_vault_folder_from_disk", {{"vaultPath", "/"}}, "Vault is not registered \u2014 refusing to delete the folder"},
      {"delete_vault_folder", {{"vaultPath", vault.string()}}, nullptr},
  };
  // The loop runs every refusal on the same host, so a row that changed something would show up in
  // the disk checks after the loop.
  for (const auto& c : cases) {
    Json reply = host.call(c.command, c.args);
    if (c.error == nullptr) {
      EXPECT_EQ(reply["error"], "invalid args `folderPath` for command `delete_vault_folder`: command "
                                "delete_vault_folder missing required key folderPath")
          << reply.dump();
      continue;
    }
    EXPECT_EQ(reply["error"], c.error) << c.command << " " << c.args.dump() << " -> " << reply.dump();
  }
  // `outside` must still hold exactly one entry: a rename to `y` that slipped through would have
  // added `outside/y`, and a deletion would have removed `victim`.
  EXPECT_TRUE(fs::is_regular_file(outside / "victim" / "keep.md"));
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
}

TEST_F(FoldersE2E, DeletingTheRegisteredVaultFolderAndTheDefaultLocations) {
  HostSession host(sandbox);
  register_vault(host, vault);
  // The sandbox home is refused because it is not a registered vault, with the same text as any
  // other unregistered path.
  Json home = host.call("delete_vault_folder_from_disk", Json{{"vaultPath", sandbox.home().string()}});
  EXPECT_EQ(home["error"], "Vault is not registered \u2014 refusing to delete the folder") << home.dump();

  // The registered vault is deleted whole, including the `out` link, while the folder the link
  // points to survives.
  Json deleted = host.call("delete_vault_folder_from_disk", Json{{"vaultPath", vault.string()}});
  EXPECT_TRUE(deleted.contains("ok") && deleted["ok"].is_null()) << deleted.dump();
  EXPECT_FALSE(fs::exists(vault));
  EXPECT_TRUE(fs::is_regular_file(outside / "victim" / "keep.md"));

  // Both default locations derive from the sandbox home's `Documents` folder.
  const fs::path documents = sandbox.home() / "Documents";
  EXPECT_EQ(host.call("get_default_vault_path")["ok"], (documents / "Getting Started").string());
  EXPECT_EQ(host.call("get_default_clone_parent")["ok"], documents.string());
}

}  // namespace
}  // namespace brelto::e2e
