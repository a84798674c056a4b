// The guidance, repair, migration and permission-mode commands: their
// replies, what they write in a registered vault, and the caches they tell.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commands/command_fixture.hpp"
#include "support/temp_folder.hpp"
#include "support/vault_marks.hpp"
#include "vault_lifecycle/guidance/agents_guidance.hpp"
#include "vault_lifecycle/vault_gitignore.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;
using Json = json::Value;
using test_support::expected_marks;
using test_support::read_text_file;
using test_support::take_vault_marks;
using test_support::write_text_file;

// Wraps reply text as a successful Result, so each expectation reads as the exact JSON the command
// returns.
Result<std::string> reply(std::string text) { return text; }

class VaultSeedingCommands : public CommandTest {
 protected:
  void SetUp() override {
    register_both();
    // Drains the marks left by setup, so later takes see only what the commands under test wrote.
    take_vault_marks(active_);
  }
  Json vault_arg(const fs::path& vault) const { return Json{{"vaultPath", vault.string()}}; }
};

TEST_F(VaultSeedingCommands, GuidanceStatusAndRestore) {
  // With no AGENTS.md the state is missing and can be restored. Restore writes the template,
  // reports managed, and leaves one mark for the file.
  EXPECT_EQ(run("get_vault_ai_guidance_status", vault_arg(active_)),
            reply(R"({"agents_state":"missing","can_restore":true})"));
  EXPECT_EQ(run("restore_vault_ai_guidance", vault_arg(active_)),
            reply(R"({"agents_state":"managed","can_restore":false})"));
  EXPECT_EQ(read_text_file(active_ / "AGENTS.md"), vault_lifecycle::agents_md_template());
  EXPECT_EQ(take_vault_marks(active_), expected_marks({active_ / "AGENTS.md"}, {"agents.md"}));

  // A file holding only front matter counts as broken and can be restored; restore makes it
  // managed again.
  write_text_file(active_ / "AGENTS.md", "---\ntags: [x]\n---\n\n");
  EXPECT_EQ(run("get_vault_ai_guidance_status", vault_arg(active_)),
            reply(R"({"agents_state":"broken","can_restore":true})"));
  EXPECT_EQ(run("restore_vault_ai_guidance", vault_arg(active_)),
            reply(R"({"agents_state":"managed","can_restore":false})"));

  write_text_file(active_ / "AGENTS.md", "# Ours\n");
  take_vault_marks(active_);
  // Custom content is kept: restore reports custom, leaves the file as it was, and writes no
  // marks.
  EXPECT_EQ(run("restore_vault_ai_guidance", vault_arg(active_)),
            reply(R"({"agents_state":"custom","can_restore":false})"));
  EXPECT_EQ(read_text_file(active_ / "AGENTS.md"), "# Ours\n");
  EXPECT_EQ(take_vault_marks(active_), test_support::VaultMarks{});

  // Reading answers for any folder, registered or not, and a home-relative one.
  EXPECT_EQ(run("get_vault_ai_guidance_status", vault_arg(outside_ / "nowhere")),
            reply(R"({"agents_state":"missing","can_restore":true})"));
  // A file with exactly the template text reads as managed, and "~/notes" expands against the
  // configured home.
  write_text_file(config_.home() / "notes" / "AGENTS.md", std::string(vault_lifecycle::agents_md_template()));
  EXPECT_EQ(run("get_vault_ai_guidance_status", Json{{"vaultPath", "~/notes"}}),
            reply(R"({"agents_state":"managed","can_restore":false})"));
}

TEST_F(VaultSeedingCommands, RepairRunsEveryStep) {
  // The setup sets up three repair steps: an AGENTS.md that points at config/agents.md, a note
  // whose front matter has type, and a note with tags only.
  write_text_file(active_ / "AGENTS.md", "See config/agents.md\n");
  write_text_file(active_ / "config" / "agents.md", "# Moved rules\n");
  write_text_file(active_ / "notes" / "p.md", "---\ntype: Project\n---\nBody\n");
  write_text_file(active_ / "notes" / "q.md", "---\ntags: [a]\n---\n");
  take_vault_marks(active_);

  // After repair, type becomes a tags list, the tags-only note is untouched, the moved rules
  // replace AGENTS.md and config is removed, and a .gitignore is seeded. Only the two rewritten
  // files are marked.
  EXPECT_EQ(run("repair_vault", vault_arg(active_)), reply("\"Vault repaired\""));
  EXPECT_EQ(read_text_file(active_ / "notes" / "p.md"), "---\ntags: [\"Project\"]\n---\nBody\n");
  EXPECT_EQ(read_text_file(active_ / "notes" / "q.md"), "---\ntags: [a]\n---\n");
  EXPECT_EQ(read_text_file(active_ / "AGENTS.md"), "# Moved rules\n");
  EXPECT_FALSE(fs::exists(active_ / "config"));
  EXPECT_EQ(read_text_file(active_ / ".gitignore"), vault_lifecycle::kVaultGitignoreSeed);
  EXPECT_EQ(take_vault_marks(active_), expected_marks({active_ / "notes" / "p.md", active_ / "AGENTS.md"},
                                                      {"notes/p.md", "agents.md"}));
  // Repair logs nothing under the config_seed target.
  EXPECT_TRUE(log_.messages("brelto_lib::vault::config_seed").empty());

  // Again: nothing left to do, an existing .gitignore kept.
  write_text_file(active_ / ".gitignore", "");
  // A second repair finds nothing to do: the existing empty .gitignore is kept and no marks are
  // written.
  EXPECT_EQ(run("repair_vault", vault_arg(active_)), reply("\"Vault repaired\""));
  EXPECT_EQ(read_text_file(active_ / ".gitignore"), "");
  EXPECT_EQ(take_vault_marks(active_), test_support::VaultMarks{});
}

TEST_F(VaultSeedingCommands, MigrationCountsRewrittenNotes) {
  write_text_file(active_ / "a.md", "---\nis_a: Person\n---\n");
  write_text_file(active_ / "b.md", "---\ntitle: B\n---\n");
  write_text_file(active_ / ".trash" / "c.md", "---\ntype: x\n---\n");
  take_vault_marks(active_);
  // The reply is the count of notes rewritten. Both a.md and b.md count, while the note under
  // .trash is skipped.
  EXPECT_EQ(run("migrate_type_to_tags", vault_arg(active_)), reply("2"));
  EXPECT_EQ(take_vault_marks(active_), expected_marks({active_ / "a.md", active_ / "b.md"}, {"a.md", "b.md"}));
  // Once both notes are rewritten, a second run finds none and replies 0.
  EXPECT_EQ(run("migrate_type_to_tags", vault_arg(active_)), reply("0"));
  EXPECT_EQ(read_text_file(active_ / ".trash" / "c.md"), "---\ntype: x\n---\n");
}

TEST_F(VaultSeedingCommands, PermissionModeRoundTrip) {
  // With no setting the mode reads null.
  EXPECT_EQ(run("get_vault_ai_config", vault_arg(active_)), reply(R"({"ai_agent_permission_mode":null})"));
  // The mode is trimmed and lowercased, so " SAFE " is stored and read back as safe.
  EXPECT_EQ(run("set_vault_ai_agent_permission_mode", Json{{"vaultPath", active_.string()}, {"mode", " SAFE "}}),
            reply(R"({"ai_agent_permission_mode":"safe"})"));
  EXPECT_EQ(run("get_vault_ai_config", vault_arg(active_)), reply(R"({"ai_agent_permission_mode":"safe"})"));
  // A mode outside the supported set is refused with its name in the message.
  EXPECT_EQ(run("set_vault_ai_agent_permission_mode", Json{{"vaultPath", active_.string()}, {"mode", "admin"}}),
            Result<std::string>(fail("Unsupported permission mode: admin")));
  // A null mode clears the setting and leaves no .brelto/ai.json. Omitting mode clears it too.
  EXPECT_EQ(run("set_vault_ai_agent_permission_mode", Json{{"vaultPath", active_.string()}, {"mode", nullptr}}),
            reply(R"({"ai_agent_permission_mode":null})"));
  EXPECT_FALSE(fs::exists(active_ / ".brelto" / "ai.json"));
  EXPECT_EQ(run("set_vault_ai_agent_permission_mode", vault_arg(active_)),
            reply(R"({"ai_agent_permission_mode":null})"));

  // Any folder may be read.
  write_text_file(outside_ / ".brelto" / "ai.json", R"({"ai_agent_permission_mode":"power_user"})");
  // A folder that is not the active vault can still be read.
  EXPECT_EQ(run("get_vault_ai_config", vault_arg(outside_)), reply(R"({"ai_agent_permission_mode":"power_user"})"));
}

}  // namespace
}  // namespace brelto::commands::testing
