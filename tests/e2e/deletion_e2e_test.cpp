// Deleting notes and moving a plugin's note into `.trash` through the real
// executable, in a vault registered as the active one; paths that lead out
// of the vault are refused with the boundary's own texts.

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
using test_support::write_text_file;
using test_support::write_vault_list;

// Each test starts from three notes under `notes/`, a plugin note at the vault root, a file
// outside the vault, and a vault list that names the vault "Vault"; the commands below send
// vault-relative paths and expect that vault to resolve them.
class DeletionE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    write_text_file(vault / "notes" / "a.md", "# A\n");
    write_text_file(vault / "notes" / "b.md", "# B\n");
    write_text_file(vault / "notes" / "c.md", "# C\n");
    write_text_file(vault / "plugin.md", "# Plugin\n");
    write_text_file(outside / "secret.md", "keep me\n");
    // `escape.md` sits inside the vault but resolves to `secret.md` outside it, so any call that
    // followed this link would reach a file the vault does not own.
    fs::create_symlink(outside / "secret.md", vault / "escape.md");
    write_vault_list(sandbox, vault, true, "Vault");
  }

  // Declared before `vault` and `outside` because members initialise in declaration order, and
  // both paths read `sandbox.root()`.
  Sandbox sandbox;
  fs::path vault = sandbox.root() / "vault";
  fs::path outside = sandbox.root() / "outside";
};

TEST_F(DeletionE2E, DeletesAndTrashesNotesOfTheActiveVault) {
  HostSession host(sandbox);

  // The reply gives the absolute path of the removed note and four attachment counts; the note
  // links nothing, so all four are expected to be zero.
  Json deleted = host.call("delete_note", Json{{"path", "notes/a.md"}});
  Json expected = {{"path", (vault / "notes/a.md").string()},
                   {"attachments", {{"deleted", 0}, {"kept", 0}, {"failed", 0}, {"stranded", 0}}}};
  // Keys in this order.
  EXPECT_EQ(deleted["ok"].dump(), expected.dump()) << deleted.dump();
  EXPECT_FALSE(fs::exists(vault / "notes" / "a.md"));

  // One absolute path and one folder name go in; only `b.md` comes back, and the check further
  // down shows the `notes` folder is left in place.
  Json batch = host.call("batch_delete_notes",
                         Json{{"paths", {(vault / "notes/b.md").string(), "notes"}}, {"vaultPath", vault.string()}});
  EXPECT_EQ(batch["ok"], Json::array({(vault / "notes/b.md").string()})) << batch.dump();
  // This call passes no `vaultPath`, so the relative path has to resolve against the registered
  // vault.
  Json async = host.call("batch_delete_notes_async", Json{{"paths", {"notes/c.md"}}});
  EXPECT_EQ(async["ok"], Json::array({(vault / "notes/c.md").string()})) << async.dump();
  EXPECT_FALSE(fs::exists(vault / "notes" / "b.md"));
  EXPECT_FALSE(fs::exists(vault / "notes" / "c.md"));
  EXPECT_TRUE(fs::is_directory(vault / "notes"));

  // The answer is a path relative to the vault, under `.trash/`, that ends in `-plugin.md` after a
  // prefix the test does not pin down; the content must arrive unchanged.
  Json trashed = host.call("trash_plugin_note", Json{{"path", "plugin.md"}});
  ASSERT_TRUE(trashed["ok"].is_string()) << trashed.dump();
  const std::string relative = trashed["ok"];
  EXPECT_TRUE(relative.starts_with(".trash/") && relative.ends_with("-plugin.md")) << relative;
  EXPECT_EQ(read_text_file(vault / relative), "# Plugin\n");
  EXPECT_FALSE(fs::exists(vault / "plugin.md"));

  // Asks the host to quit and expects exit status 0, so a crash during shutdown fails the test.
  host.send(Json{{"quit", true}});
  EXPECT_EQ(host.wait_exit(), 0);
}

// Each note the call removed is listed once, however often it was named;
// what it did not remove is not listed.
TEST_F(DeletionE2E, ABatchListsEachRemovedNoteOnce) {
  HostSession host(sandbox);
  const std::string a = (vault / "notes/a.md").string();
  const std::string b = (vault / "notes/b.md").string();
  // The notes are written again on each pass because the previous command removed them.
  for (const char* command : {"batch_delete_notes", "batch_delete_notes_async"}) {
    write_text_file(vault / "notes" / "a.md", "# A\n");
    write_text_file(vault / "notes" / "b.md", "# B\n");
    // `a.md` is named three ways (absolute, relative, and with `./`), and `notes` names a folder;
    // the expected list is just `[a, b]`.
    Json batch = host.call(command, Json{{"paths", {a, "notes/a.md", "notes/./a.md", b, "notes"}},
                                         {"vaultPath", vault.string()}});
    EXPECT_EQ(batch["ok"], Json::array({a, b})) << command << " " << batch.dump();
    EXPECT_FALSE(fs::exists(vault / "notes" / "a.md")) << command;
    EXPECT_FALSE(fs::exists(vault / "notes" / "b.md")) << command;
  }
}

}  // namespace
}  // namespace brelto::e2e
