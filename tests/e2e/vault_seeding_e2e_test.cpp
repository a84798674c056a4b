// Vault seeds through the real executable: the start-up thread brings the
// profile's `brelto` folder its guidance, a repair migrates old frontmatter
// and seeds a registered vault, and the agent permission mode is stored in
// the vault and read back.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/host_session.hpp"
#include "vault_lifecycle/guidance/agents_guidance.hpp"

namespace brelto::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::HostSession;
using test_support::Json;
using test_support::read_text_file;
using test_support::register_vault;
using test_support::Sandbox;

// Parent folders are made first; binary mode keeps "\r\n" exactly as given.
void write_file(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

TEST(VaultSeedingE2E, StartUpSeedsTheProfilesBreltoFolder) {
  Sandbox sandbox;
  const fs::path folder = sandbox.home() / "brelto";
  // An AGENTS.md holding only frontmatter, plus an empty config folder.
  write_file(folder / "AGENTS.md", "---\ntags: [x]\n---\n");
  fs::create_directories(folder / "config");
  {
    HostSession host(sandbox);
    // Closing stdin ends the session without a quit message, and the exit code is still 0.
    host.close_stdin();
    // The thread is waited for before the process goes.
    EXPECT_EQ(host.wait_exit(), 0);
  }
  // Start-up replaced the file with the template and removed the config folder.
  EXPECT_EQ(read_text_file(folder / "AGENTS.md"), vault_lifecycle::agents_md_template());
  EXPECT_FALSE(fs::exists(folder / "config"));
}

TEST(VaultSeedingE2E, RepairMigrationAndPermissionMode) {
  Sandbox sandbox;
  const fs::path vault = sandbox.root() / "vault";
  // AGENTS.md only points to config/agents.md; the repair moves that file's CRLF text into
  // AGENTS.md.
  write_file(vault / "AGENTS.md", "See config/agents.md\n");
  write_file(vault / "config" / "agents.md", "# Our rules\r\n");
  write_file(vault / "notes" / "plan.md", "---\r\ntype: Project\r\ntitle: Plan\r\n---\r\nBody\r\n");
  // A note outside the vault, used to check that a refused migration leaves it alone.
  write_file(sandbox.root() / "outside" / "x.md", "---\ntype: Project\n---\n");

  HostSession host(sandbox);
  register_vault(host, vault);
  const Json vault_arg{{"vaultPath", vault.string()}};

  Json refused = host.call("migrate_type_to_tags", Json{{"vaultPath", (sandbox.root() / "outside").string()}});
  // The migration is refused for any folder other than the active vault, and the outside note
  // stays as written.
  EXPECT_EQ(refused["error"], "Vault path must match the active vault") << refused.dump();
  EXPECT_EQ(read_text_file(sandbox.root() / "outside" / "x.md"), "---\ntype: Project\n---\n");

  Json repaired = host.call("repair_vault", vault_arg);
  EXPECT_EQ(repaired["ok"], "Vault repaired") << repaired.dump();
  // The repair turned "type" into a tags list and "title" into "_title", keeping the CRLF line
  // ends.
  EXPECT_EQ(read_text_file(vault / "notes" / "plan.md"), "---\r\ntags: [\"Project\"]\r\n_title: Plan\r\n---\r\nBody\r\n");
  EXPECT_EQ(read_text_file(vault / "AGENTS.md"), "# Our rules\r\n");
  EXPECT_FALSE(fs::exists(vault / "config"));
  EXPECT_TRUE(fs::is_regular_file(vault / ".gitignore"));

  Json status = host.call("get_vault_ai_guidance_status", vault_arg);
  // "custom" because AGENTS.md no longer matches the template.
  EXPECT_EQ(status["ok"], (Json{{"agents_state", "custom"}, {"can_restore", false}})) << status.dump();

  Json counted = host.call("migrate_type_to_tags", vault_arg);
  // 0 because the repair already migrated the only note with a type.
  EXPECT_EQ(counted["ok"], 0) << counted.dump();

  Json none = host.call("get_vault_ai_config", vault_arg);
  EXPECT_EQ(none["ok"], (Json{{"ai_agent_permission_mode", nullptr}})) << none.dump();
  Json set = host.call("set_vault_ai_agent_permission_mode", Json{{"vaultPath", vault.string()}, {"mode", "Power_User"}});
  // The mode is stored lower-cased: "Power_User" becomes "power_user".
  EXPECT_EQ(set["ok"], (Json{{"ai_agent_permission_mode", "power_user"}})) << set.dump();
  // Two-space indent, version 1, and no newline after the closing brace.
  EXPECT_EQ(read_text_file(vault / ".brelto" / "ai.json"),
            "{\n  \"version\": 1,\n  \"ai_agent_permission_mode\": \"power_user\"\n}");
  Json read_back = host.call("get_vault_ai_config", vault_arg);
  EXPECT_EQ(read_back["ok"], (Json{{"ai_agent_permission_mode", "power_user"}})) << read_back.dump();
}

}  // namespace
}  // namespace brelto::e2e
