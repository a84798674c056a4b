// The active-vault boundary through the real executable: a NUL byte in any
// path argument of any command is refused before anything else and changes
// nothing on disk; reads, listings, reloads and searches reach only
// registered vaults (or the window's own vault).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/git_repo.hpp"
#include "support/host_session.hpp"
#include "support/path_arguments.hpp"

namespace brelto::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::HostSession;
using test_support::Json;
using test_support::Sandbox;
using test_support::read_text_file;
using test_support::tree_of;
using test_support::with_nul_in_each_path;
using test_support::write_text_file;
using test_support::write_vault_list;

constexpr const char* kNul = "Path must not contain a NUL character";
constexpr const char* kMismatch = "Vault path must match the active vault";
constexpr const char* kOutside = "Path must stay inside the active vault";
constexpr const char* kMissing = "File does not exist";

class VaultBoundaryE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::permissions(write_opener(), fs::perms::owner_all);
    populate();
  }

  fs::path write_opener() {
    write_text_file(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + (sandbox.root() / "opened").string() + "'\n");
    return opener;
  }

  // The vault (registered and active) and a folder outside it, afresh.
  void populate(bool active = true) {
    fs::remove_all(vault);
    fs::remove_all(outside);
    write_text_file(vault / "note.md", "---\ntags: [a]\n---\n# Note\n\nA pond.\n");
    write_text_file(vault / "other.md", "# Other\n");
    write_text_file(vault / "sub" / "inner.md", "# Inner\n");
    write_text_file(vault / "sub" / "deeper" / "x.md", "# X\n");
    write_text_file(outside / "secret.md", "# Secret\n\nThe pond code.\n");
    write_vault_list(sandbox, vault, active, "Vault");
  }

  // What the commands may not change: everything in the sandbox but the
  // executable's folder (its logs) and the cache folder.
  std::map<std::string, std::string> disk() const { return tree_of(sandbox.root(), {"bin", "cache"}); }

  static Json asset_scope(HostSession& host) { return host.query(Json{{"query", "host"}})["ok"]["asset_scope"]; }

  Sandbox sandbox;
  fs::path vault = sandbox.root() / "vault";
  fs::path outside = sandbox.root() / "outside";
  fs::path cache = sandbox.root() / "cache";
  fs::path opener = sandbox.root() / "opener";
  std::vector<std::pair<std::string, std::string>> env{{"brelto_cache_dir", cache.string()},
                                                       {"BRELTO_OPENER", opener.string()}};
};

// One table over every command that takes a path, a list of paths, a folder
// path or a vault path.
TEST_F(VaultBoundaryE2E, ANulInAnyPathArgumentIsRefusedAndChangesNothing) {
  const std::string v = vault.string();
  std::vector<std::pair<std::string, Json>> calls;
  for (const auto& c : test_support::path_command_calls(vault)) {
    const auto variants = with_nul_in_each_path(c.args);
    ASSERT_FALSE(variants.empty()) << c.command;
    for (const auto& args : variants) calls.emplace_back(c.command, args);
  }
  // The cut path of the report would trash note.md under another name.
  calls.emplace_back("trash_plugin_note",
                     Json{{"path", "note.md" + std::string(1, '\0') + "../../outside/secret.md"}, {"vaultPath", v}});

  HostSession host(sandbox, env);
  for (const auto& [command, args] : calls) {
    populate();
    const auto before = disk();
    Json reply = host.call(command, args);
    EXPECT_EQ(reply["error"], kNul) << command << " " << args.dump() << " -> " << reply.dump();
    EXPECT_EQ(disk(), before) << command << " " << args.dump();
  }
  EXPECT_TRUE(asset_scope(host).empty()) << asset_scope(host).dump();
  // Nothing was listed, reloaded or searched: the cache folder holds nothing.
  EXPECT_TRUE(tree_of(cache).empty());
}

// The boundary's refusals of the deletions, the folder commands, the
// frontmatter edits, the saves and the window's asset scope: the error text
// whole, and nothing on disk changed.
TEST_F(VaultBoundaryE2E, EveryBoundaryRefusalChangesNothing) {
  write_text_file(outside / "victim.md", "victim");
  write_text_file(outside / "victim" / "keep.md", "keep");
  fs::create_symlink(outside / "secret.md", vault / "escape.md");
  fs::create_directory_symlink(outside, vault / "escape");
  const std::string v = vault.string();
  const std::string x = outside.string();
  const std::string secret = (outside / "secret.md").string();
  const std::string note = (vault / "note.md").string();
  const std::string victim_from_root = (outside / "victim").relative_path().string();
  struct Case {
    std::string command;
    Json args;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"delete_note", {{"path", secret}}, kOutside},
      {"delete_note", {{"path", "escape.md"}}, kOutside},
      {"delete_note", {{"path", "../outside/secret.md"}, {"vaultPath", v}}, kOutside},
      {"delete_note", {{"path", secret}, {"vaultPath", x}}, kMismatch},
      {"delete_note", {{"path", "notes/missing.md"}}, kMissing},
      {"batch_delete_notes", {{"paths", {"note.md", secret}}}, kOutside},
      {"batch_delete_notes", {{"paths", {"note.md"}}, {"vaultPath", "/"}}, kMismatch},
      {"batch_delete_notes_async", {{"paths", {"note.md", "escape.md"}}}, kOutside},
      {"trash_plugin_note", {{"path", secret}}, kOutside},
      {"trash_plugin_note", {{"path", "escape.md"}}, kOutside},
      {"trash_plugin_note", {{"path", "note.md"}, {"vaultPath", x}}, kMismatch},
      {"create_vault_folder", {{"vaultPath", v}, {"folderName", "x"}, {"parentPath", "../outside"}}, kOutside},
      {"create_vault_folder", {{"vaultPath", v}, {"folderName", "x"}, {"parentPath", "escape"}}, kOutside},
      {"create_vault_folder", {{"vaultPath", x}, {"folderName", "x"}}, kMismatch},
      {"rename_vault_folder", {{"vaultPath", "/"}, {"folderPath", victim_from_root}, {"newName", "y"}}, kMismatch},
      {"delete_vault_folder", {{"vaultPath", "/"}, {"folderPath", victim_from_root}}, kMismatch},
      {"delete_vault_folder", {{"vaultPath", x}, {"folderPath", "victim"}}, kMismatch},
      {"set_folder_icon", {{"vaultPath", x}, {"folderPath", "victim"}, {"icon", "x"}}, kMismatch},
      {"update_frontmatter", {{"path", secret}, {"key", "k"}, {"value", 1}}, kOutside},
      {"update_frontmatter", {{"path", "../outside/secret.md"}, {"key", "k"}, {"value", 1}}, kOutside},
      {"update_frontmatter", {{"path", "escape/secret.md"}, {"key", "k"}, {"value", 1}}, kOutside},
      {"update_frontmatter", {{"path", secret}, {"key", "k"}, {"value", 1}, {"vaultPath", "/"}}, kMismatch},
      {"delete_frontmatter_property", {{"path", secret}, {"key", "k"}, {"vaultPath", x}}, kMismatch},
      {"batch_archive_notes", {{"paths", {note, secret}}}, kOutside},
      {"sync_note_title", {{"path", "escape/secret.md"}}, kOutside},
      {"save_note_content", {{"path", "../outside/victim.md"}, {"content", "x"}}, kOutside},
      {"save_note_content", {{"path", (outside / "victim.md").string()}, {"content", "x"}}, kOutside},
      {"save_note_content", {{"path", "escape/victim.md"}, {"content", "x"}}, kOutside},
      {"save_note_content", {{"path", "victim.md"}, {"content", "x"}, {"vaultPath", x}}, kMismatch},
      {"save_note_content", {{"path", "victim.md"}, {"content", "x"}, {"vaultPath", (vault / "escape").string()}},
       kMismatch},
      {"sync_vault_asset_scope_for_window", {{"vaultPath", x}}, kMismatch},
  };
  HostSession host(sandbox, env);
  for (const auto& c : cases) {
    const auto before = disk();
    Json reply = host.call(c.command, c.args);
    EXPECT_EQ(reply, (Json{{"id", reply["id"]}, {"error", c.error}})) << c.command << " " << c.args.dump();
    EXPECT_EQ(disk(), before) << c.command << " " << c.args.dump();
  }
  EXPECT_TRUE(asset_scope(host).empty()) << asset_scope(host).dump();
  EXPECT_TRUE(tree_of(cache).empty());
  host.send(Json{{"quit", true}});
  EXPECT_EQ(host.wait_exit(), 0);
}

// With no active vault, a read names only a registered vault: the page
// cannot read some other file of the disk through a vault path of its own.
TEST_F(VaultBoundaryE2E, WithoutAnActiveVaultReadsReachOnlyRegisteredVaults) {
  populate(false);
  const std::string secret = (outside / "secret.md").string();
  struct Case {
    std::string command;
    Json args;
  };
  std::vector<Case> cases;
  for (const auto& [path, vault_path] : std::vector<std::pair<std::string, std::string>>{
           {"secret.md", outside.string()},
           {"outside/secret.md", sandbox.root().string()},
           {secret.substr(1), "/"},
           {secret, outside.string()}}) {
    cases.push_back({"read_note_for_open", {{"path", path}, {"vaultPath", vault_path}}});
    cases.push_back({"get_note_content", {{"path", path}, {"vaultPath", vault_path}}});
    cases.push_back({"read_vault_file_text", {{"path", path}, {"vaultPath", vault_path}}});
    cases.push_back({"reload_vault_entry", {{"path", path}, {"vaultPath", vault_path}}});
    cases.push_back({"validate_note_content", {{"path", path}, {"content", "# Secret\n"}, {"vaultPath", vault_path}}});
    cases.push_back({"note_health_snapshot", {{"path", path}, {"vaultPath", vault_path}}});
    cases.push_back({"fetch_cached_doc",
                     {{"path", path}, {"vaultPath", vault_path}, {"document", "d"}, {"schemaKey", "s"},
                      {"parserVersion", 1}}});
  }
  cases.push_back({"sync_vault_asset_scope_for_window", {{"vaultPath", outside.string()}}});
  cases.push_back({"sync_vault_asset_scope_for_window", {{"vaultPath", "/"}}});

  HostSession host(sandbox, env);
  const auto before = disk();
  for (const auto& c : cases) {
    Json reply = host.call(c.command, c.args);
    EXPECT_EQ(reply, (Json{{"id", reply["id"]}, {"error", kMismatch}})) << c.command << " " << c.args.dump();
  }
  EXPECT_TRUE(asset_scope(host).empty()) << asset_scope(host).dump();
  EXPECT_EQ(disk(), before);

  // The registered vault is still read, by a vault path or a note path.
  Json note = host.call("read_note_for_open", Json{{"path", "note.md"}, {"vaultPath", vault.string()}});
  EXPECT_EQ(note["ok"]["content"], "---\ntags: [a]\n---\n# Note\n\nA pond.\n") << note.dump();
  Json entry = host.call("reload_vault_entry", Json{{"path", (vault / "sub" / "inner.md").string()}});
  EXPECT_EQ(entry["ok"]["title"], "Inner") << entry.dump();
}

// A window started for one vault reads that vault, even one the vault list
// does not know, and nothing else.
TEST_F(VaultBoundaryE2E, TheWindowsOwnVaultIsReadAndNoOtherFolder) {
  fs::remove(sandbox.config_dir() / "vaults.json");
  HostSession host(sandbox, env, {"--brelto-vault-instance", vault.string()});
  Json note = host.call("get_note_content", Json{{"path", "note.md"}, {"vaultPath", vault.string()}});
  EXPECT_EQ(note["ok"], "---\ntags: [a]\n---\n# Note\n\nA pond.\n") << note.dump();
  EXPECT_EQ(host.call("get_note_content", Json{{"path", "sub/inner.md"}})["ok"], "# Inner\n");
  EXPECT_EQ(host.call("get_note_content", Json{{"path", "secret.md"}, {"vaultPath", outside.string()}})["error"],
            kMismatch);
  Json listed = host.call("list_vault", Json{{"path", vault.string()}});
  EXPECT_EQ(listed["ok"].size(), 4u) << listed.dump();
  EXPECT_EQ(host.call("list_vault", Json{{"path", outside.string()}})["error"], kMismatch);
}

// A folder that is no vault is neither walked, indexed, searched, listed
// from the cache nor added to the asset scope; its tracked legacy cache file
// stays where it is.
TEST_F(VaultBoundaryE2E, ListingsReloadAndSearchRefuseAFolderThatIsNoVault) {
  const std::string legacy = R"({"version":1,"entries":[]})";
  write_text_file(outside / ".brelto-cache.json", legacy);
  test_support::GitRepo repo(outside);
  repo.commit_all("outside notes");
  std::vector<std::pair<std::string, std::string>> host_env = env;
  for (auto& variable : test_support::hermetic_git_variables()) host_env.push_back(variable);

  struct Case {
    std::string command;
    Json args;
  };
  std::vector<Case> cases;
  for (const std::string& folder : {outside.string(), std::string("/"), sandbox.root().string()}) {
    cases.push_back({"list_vault", {{"path", folder}}});
    cases.push_back({"list_vault_tree", {{"path", folder}}});
    cases.push_back({"read_vault_snapshot", {{"path", folder}}});
    cases.push_back({"list_vault_files", {{"path", folder}, {"visibility", {true, true, true}}}});
    cases.push_back({"list_vault_folders", {{"path", folder}}});
    cases.push_back({"reload_vault", {{"path", folder}}});
    cases.push_back({"search_vault", {{"vaultPath", folder}, {"query", "pond"}}});
  }
  // A file outside the vaults does not widen the asset scope either.
  const std::string no_folder_error = "Vault path does not exist or is not a directory: " + (outside / "secret.md").string();

  HostSession host(sandbox, host_env);
  const auto before = disk();
  for (const auto& c : cases) {
    Json reply = host.call(c.command, c.args);
    EXPECT_EQ(reply, (Json{{"id", reply["id"]}, {"error", kMismatch}})) << c.command << " " << c.args.dump();
  }
  EXPECT_EQ(host.call("reload_vault", Json{{"path", (outside / "secret.md").string()}})["error"], no_folder_error);
  EXPECT_TRUE(asset_scope(host).empty()) << asset_scope(host).dump();
  EXPECT_EQ(disk(), before);
  EXPECT_EQ(read_text_file(outside / ".brelto-cache.json"), legacy);
  EXPECT_EQ(repo.git({"ls-files", ".brelto-cache.json"}), ".brelto-cache.json\n");
  EXPECT_TRUE(tree_of(cache).empty());

  // The registered vault is listed, reloaded and searched as before.
  EXPECT_EQ(host.call("list_vault", Json{{"path", vault.string()}})["ok"].size(), 4u);
  EXPECT_EQ(host.call("reload_vault", Json{{"path", vault.string()}})["ok"].size(), 4u);
  Json found = host.call("search_vault", Json{{"vaultPath", vault.string()}, {"query", "pond"}});
  ASSERT_EQ(found["ok"]["results"].size(), 1u) << found.dump();
  EXPECT_EQ(found["ok"]["results"][0]["path"], (vault / "note.md").string());
}

TEST_F(VaultBoundaryE2E, TheHealthOfAMissingNoteNamesThePathAndTheCause) {
  HostSession host(sandbox, env);
  Json reply = host.call("note_health_snapshot", Json{{"path", "missing.md"}, {"vaultPath", vault.string()}});
  EXPECT_EQ(reply["error"], "Failed to read " + (vault / "missing.md").string() + ": No such file or directory")
      << reply.dump();
  Json present = host.call("note_health_snapshot", Json{{"path", "other.md"}, {"vaultPath", vault.string()}});
  EXPECT_EQ(present["ok"]["bytes"], 8) << present.dump();
}

}  // namespace
}  // namespace brelto::e2e
