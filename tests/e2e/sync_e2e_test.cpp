// The four sync commands through the real executable, against a private
// Apache WebDAV server on 127.0.0.1: two devices (two sandboxes, each its
// own user with its own secrets) save their settings, test the connection
// and carry a note from one to the other; the secret never shows in a
// reply or a vault, and is stored sealed in a 0600 file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/host_session.hpp"
#include "support/webdav_server.hpp"

namespace brelto::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::HostSession;
using test_support::Json;
using test_support::Sandbox;
using test_support::WebDavServer;

// Only the permission bits are kept, so a 0600 file compares equal to owner_read | owner_write and
// to nothing else.
fs::perms mode_of(const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; }

// All tests of this fixture share one WebDAV server; each Device has its own sandbox, vault and
// host, so two devices do not share secrets or settings.
class SyncE2e : public ::testing::Test {
 protected:
  // Members are built in declaration order, so sandbox exists before vault and host use it; the
  // constructor body runs after all three are built, so the vault folder and the vault list are
  // written after the host has started.
  struct Device {
    explicit Device(const std::string& name) : vault(sandbox.root() / name) {
      fs::create_directories(vault);
      test_support::write_vault_list(sandbox, vault);
    }
    Sandbox sandbox;
    fs::path vault;
    HostSession host{sandbox};
  };

  // The prefix is sent with a space on each side; the saved config below reads back "e2e/vault",
  // so the host trims it.
  Json configure(Device& device, const std::string& password) {
    return device.host.call("sync_configure", Json{{"request",
                                                    {{"vaultPath", device.vault.string()},
                                                     {"backend", "webdav"},
                                                     {"endpoint", server_.url(true)},
                                                     {"prefix", " e2e/vault "},
                                                     {"username", WebDavServer::kUser},
                                                     {"password", password}}}});
  }
  // The "ok" part of a sync_configure reply, as the tests compare it.
  static Json status(const std::string& status, const std::string& message) {
    return Json{{"status", status}, {"message", message}};
  }

  // Built before any Device of the test, and shared by both devices.
  WebDavServer server_;
};

TEST_F(SyncE2e, TwoDevicesConfigureTestAndSyncThroughTheHost) {
  Device laptop("laptop");
  // A vault that was never configured reads back configured false, with every field empty.
  EXPECT_EQ(laptop.host.call("sync_get_config", {{"vaultPath", laptop.vault.string()}})["ok"],
            (Json{{"configured", false}, {"backend", ""}, {"endpoint", ""}, {"prefix", ""}, {"username", ""},
                  {"region", ""}, {"bucket", ""}, {"accessKey", ""}}));
  // A wrong password saves nothing.
  EXPECT_EQ(configure(laptop, "wrong")["ok"], status("error", "configuration error: WebDAV authentication failed"));
  EXPECT_FALSE(fs::exists(laptop.vault / ".brelto-sync"));

  const std::string password(WebDavServer::kPassword);
  // On success the prefix folder exists on the server's disk, so configuring creates it.
  EXPECT_EQ(configure(laptop, password)["ok"], status("ok", "WebDAV connection verified"));
  EXPECT_TRUE(fs::is_directory(server_.root() / "e2e" / "vault"));
  const Json saved = laptop.host.call("sync_get_config", {{"vaultPath", laptop.vault.string()}});
  // The prefix is trimmed; region, bucket and accessKey stay empty for the webdav backend.
  EXPECT_EQ(saved["ok"], (Json{{"configured", true}, {"backend", "webdav"}, {"endpoint", server_.url(true)},
                               {"prefix", "e2e/vault"}, {"username", WebDavServer::kUser}, {"region", ""},
                               {"bucket", ""}, {"accessKey", ""}}));

  // The password is in neither the reply nor the vault, and stored sealed.
  const fs::path secrets = laptop.sandbox.config_dir() / "sync-secrets.json";
  // The key file sits under the sandbox home's XDG data folder; the file must be 0600 and its
  // folder 0700.
  const fs::path key = laptop.sandbox.home() / ".local" / "share" / "com.brelto.app" / "keys" / "secrets.key";
  // The password string is searched for in the dumped reply, in the vault's config and in the
  // secrets file, and must be in none of them.
  EXPECT_EQ(saved.dump().find(password), std::string::npos);
  EXPECT_EQ(test_support::read_text_file(laptop.vault / ".brelto-sync" / "config.json").find(password), std::string::npos);
  ASSERT_TRUE(fs::is_regular_file(secrets));
  EXPECT_EQ(test_support::read_text_file(secrets).find(password), std::string::npos);
  EXPECT_EQ(mode_of(secrets), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(mode_of(key), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(mode_of(key.parent_path()), fs::perms::owner_all);

  // No password is passed here: the connection test works from the saved settings and secret.
  EXPECT_EQ(laptop.host.call("sync_test_connection", {{"vaultPath", laptop.vault.string()}})["ok"],
            status("ok", "connection verified"));
  test_support::write_text_file(laptop.vault / "Travel plans.md", "# Travel plans\n\nKyoto in May.\n");
  // The first pass pushes the one note; the counts in the message agree with the three file lists.
  EXPECT_EQ(laptop.host.call("sync_now", {{"vaultPath", laptop.vault.string()}})["ok"],
            (Json{{"status", "ok"},
                  {"message", "synced: 0 pulled, 1 pushed, 0 deleted"},
                  {"pulledFiles", Json::array()},
                  {"pushedFiles", {"Travel plans.md"}},
                  {"conflictFiles", Json::array()}}));

  // The second device is created after the push and must configure with the password itself,
  // because its own sandbox holds no secret.
  Device desk("desk");
  EXPECT_EQ(configure(desk, password)["ok"], status("ok", "WebDAV connection verified"));
  // It pulls the note, and the content arrives unchanged.
  EXPECT_EQ(desk.host.call("sync_now", {{"vaultPath", desk.vault.string()}})["ok"],
            (Json{{"status", "ok"},
                  {"message", "synced: 1 pulled, 0 pushed, 0 deleted"},
                  {"pulledFiles", {"Travel plans.md"}},
                  {"pushedFiles", Json::array()},
                  {"conflictFiles", Json::array()}}));
  EXPECT_EQ(test_support::read_text_file(desk.vault / "Travel plans.md"), "# Travel plans\n\nKyoto in May.\n");
  // Nothing left to do.
  EXPECT_EQ(desk.host.call("sync_now", {{"vaultPath", desk.vault.string()}})["ok"]["message"],
            "synced: 0 pulled, 0 pushed, 0 deleted");

  // Switched off: the settings and the secret go, the pass says so.
  EXPECT_EQ(desk.host.call("sync_configure", {{"request", {{"vaultPath", desk.vault.string()}, {"backend", ""}}}})["ok"],
            status("ok", "sync disabled"));
  // Once sync is disabled, sync_now still answers "ok" but with status "error" and empty lists;
  // the message shows the backend as empty after "backend=".
  EXPECT_EQ(desk.host.call("sync_now", {{"vaultPath", desk.vault.string()}})["ok"],
            (Json{{"status", "error"},
                  {"message", "Sync backend not configured (backend=)"},
                  {"pulledFiles", Json::array()},
                  {"pushedFiles", Json::array()},
                  {"conflictFiles", Json::array()}}));
  // The secrets file stays, rewritten with an empty entries object.
  EXPECT_EQ(test_support::read_text_file(desk.sandbox.config_dir() / "sync-secrets.json"), "{\n  \"entries\": {}\n}");
}

TEST_F(SyncE2e, BadArgumentsAndFoldersThatAreNoVaultFailTheCommand) {
  Device laptop("laptop");
  const fs::path elsewhere = laptop.sandbox.root() / "elsewhere";
  fs::create_directories(elsewhere);
  // For both commands, empty arguments give some error, and a vault path other than the registered
  // one gives the mismatch text.
  for (const char* command : {"sync_now", "sync_test_connection"}) {
    EXPECT_TRUE(laptop.host.call(command, Json::object()).contains("error")) << command;
    EXPECT_EQ(laptop.host.call(command, {{"vaultPath", elsewhere.string()}})["error"],
              "Vault path must match the active vault")
        << command;
  }
  // A request to disable is also refused when its vault path is not the active vault.
  EXPECT_EQ(laptop.host.call("sync_configure", {{"request", {{"vaultPath", elsewhere.string()}, {"backend", ""}}}})["error"],
            "Vault path must match the active vault");
  const Json missing = laptop.host.call("sync_configure", {{"request", {{"vaultPath", laptop.vault.string()}}}});
  ASSERT_TRUE(missing.contains("error")) << missing.dump();
  // Without backend the request cannot be read; only this part of the error text is checked.
  EXPECT_NE(missing["error"].get<std::string>().find("missing field `backend`"), std::string::npos) << missing.dump();
  // None of the refused calls created sync settings in the outside folder.
  EXPECT_FALSE(fs::exists(elsewhere / ".brelto-sync"));
}

}  // namespace
}  // namespace brelto::e2e
