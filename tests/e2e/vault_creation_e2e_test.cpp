// Vault creation and the location browser through the real executable: a
// vault made where the page says and then seen by the browser, the app's
// own vaults folder, and the folder dialog answered over the channel.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/host_session.hpp"
#include "support/temp_folder.hpp"

namespace brelto::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::HostSession;
using test_support::Json;
using test_support::Sandbox;

// Each test gets a fresh Sandbox and a HostSession built over it; host_ is declared after
// sandbox_, so the sandbox is constructed first and the session can use it.
class VaultCreationE2e : public ::testing::Test {
 protected:
  Sandbox sandbox_;
  HostSession host_{sandbox_};
};

TEST_F(VaultCreationE2e, ACreatedVaultIsListedByTheBrowser) {
  // The request below names "~/Vaults/Research", and the expected path is built from the sandbox
  // home, so the tilde resolves inside the sandbox.
  const fs::path parent = sandbox_.home() / "Vaults";
  const Json created = host_.call("create_empty_vault", Json{{"targetPath", "~/Vaults/Research"}});
  // The reply carries its own request id, so the expected object copies that id from the reply;
  // only the "ok" path is really checked.
  EXPECT_EQ(created, (Json{{"id", created["id"]}, {"ok", (parent / "Research").string()}}));
  EXPECT_TRUE(fs::is_regular_file(parent / "Research" / "AGENTS.md"));
  EXPECT_TRUE(fs::is_regular_file(parent / "Research" / "welcome_to_brelto.md"));

  // An empty folder beside the vault gives the listing a non-vault entry to compare with.
  const Json made = host_.call("create_browse_folder", Json{{"parent", parent.string()}, {"name", "Empty"}});
  EXPECT_EQ(made["ok"], (parent / "Empty").string()) << made.dump();

  const Json listing = host_.call("list_vault_browse_folders", Json{{"path", parent.string()}});
  // The expected entries put "Empty" before "Research"; the new vault, holding its two seeded
  // files, counts as a vault and not empty, the plain folder the opposite; "parent" is the home
  // folder one level up.
  EXPECT_EQ(listing["ok"], (Json{{"path", parent.string()},
                                 {"parent", sandbox_.home().string()},
                                 {"entries",
                                  Json::array({Json{{"name", "Empty"},
                                                    {"path", (parent / "Empty").string()},
                                                    {"is_vault", false},
                                                    {"is_empty", true}},
                                               Json{{"name", "Research"},
                                                    {"path", (parent / "Research").string()},
                                                    {"is_vault", true},
                                                    {"is_empty", false}}})},
                                 {"truncated", false}}))
      << listing.dump();

  // A second creation there is refused, and the vault list was never written.
  const Json again = host_.call("create_empty_vault", Json{{"targetPath", (parent / "Research").string()}});
  // The error is the fixed prefix "brelto:i18n-error:" followed by a JSON object with a
  // translation key and an empty values map.
  EXPECT_EQ(again["error"], R"(brelto:i18n-error:{"key":"vault.create.notEmpty","values":{}})") << again.dump();
  // The tilde form still finds the first vault, so the refused call left it in place.
  EXPECT_EQ(host_.call("check_vault_exists", Json{{"path", "~/Vaults/Research"}})["ok"], true);
  // Creating a vault alone does not register it: no vault list file appears in the config folder.
  EXPECT_FALSE(fs::exists(sandbox_.config_dir() / "vaults.json"));
}

TEST_F(VaultCreationE2e, AppVaultsLiveInTheAppDataFolder) {
  // The app's vaults folder is expected under the sandbox home's .local/share tree.
  const fs::path vaults = sandbox_.home() / ".local" / "share" / "com.brelto.app" / "vaults";
  EXPECT_EQ(host_.call("get_app_vault_root")["ok"], vaults.string());
  // Spaces around the name are trimmed: " Phone Notes " becomes the folder "Phone Notes".
  EXPECT_EQ(host_.call("create_app_vault", Json{{"name", " Phone Notes "}})["ok"], (vaults / "Phone Notes").string());
  EXPECT_TRUE(fs::is_regular_file(vaults / "Phone Notes" / "welcome_to_brelto.md"));
  // "aux" is refused as a name, with its own translation key.
  EXPECT_EQ(host_.call("create_app_vault", Json{{"name", "aux"}})["error"],
            R"(brelto:i18n-error:{"key":"mobile.appVault.nameInvalid","values":{}})");
}

TEST_F(VaultCreationE2e, TheFolderDialogIsAnsweredOverTheChannel) {
  // send rather than call: before command 201 is answered, the host first emits a dialog request
  // that the test must answer.
  host_.send(Json{{"id", 201}, {"cmd", "pick_vault_folder"}, {"args", Json::object()}});
  Json dialog = host_.next();
  // With empty args there is no starting folder, so it comes back as null; dialogId is copied
  // because only the host chooses it.
  EXPECT_EQ(dialog, (Json{{"dialog", "pick_folder"},
                          {"dialogId", dialog["dialogId"]},
                          {"title", "Choose a folder for the new vault"},
                          {"startingFolder", nullptr}}));
  // The answer is matched by dialogId; the chosen path is passed through as the command's result
  // without being checked on disk.
  host_.send(Json{{"dialogAnswer", dialog["dialogId"]}, {"path", "/home/u/New Vault"}});
  EXPECT_EQ(host_.next(), (Json{{"id", 201}, {"ok", "/home/u/New Vault"}}));

  host_.send(Json{{"id", 202}, {"cmd", "pick_vault_folder"}, {"args", Json::object()}});
  dialog = host_.next();
  // A null path means the dialog was dismissed: the command succeeds with a null result rather
  // than an error.
  host_.send(Json{{"dialogAnswer", dialog["dialogId"]}, {"path", nullptr}});
  EXPECT_EQ(host_.next(), (Json{{"id", 202}, {"ok", nullptr}}));

  // Closed with the application: no answer ever came.
  host_.send(Json{{"id", 203}, {"cmd", "pick_vault_folder"}, {"args", Json::object()}});
  // Only the dialog kind is checked; this dialog is never answered, so its id is not needed.
  EXPECT_EQ(host_.next().value("dialog", ""), "pick_folder");
  host_.send(Json{{"quit", true}});
  // Quitting while the dialog is open answers the waiting command with an error before the exit
  // message.
  EXPECT_EQ(host_.next(), (Json{{"id", 203}, {"error", "Folder dialog was cancelled"}}));
  // The exit message comes last on the channel, and then the process exit code is also 0.
  EXPECT_EQ(host_.next(), (Json{{"exit", 0}}));
  EXPECT_EQ(host_.wait_exit(), 0);
}

}  // namespace
}  // namespace brelto::e2e
