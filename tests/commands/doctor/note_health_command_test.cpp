// The note health snapshot command: the vault checks on real temp vaults
// registered in a temp configuration folder.

#include "commands/doctor/doctor_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dispatch/command_registry.hpp"
#include "support/config_sandbox.hpp"
#include "support/run_command.hpp"
#include "support/temp_folder.hpp"
#include "vault_lifecycle/vault_list.hpp"

namespace brelto::commands {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using test_support::read_text_file;
using test_support::run_command;
using test_support::TempFolder;
using test_support::write_text_file;

// Two registered vaults, `active` the active one, and a folder outside both.
class NoteHealthCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(active_);
    fs::create_directories(other_);
    fs::create_directories(outside_);
    register_doctor_commands(registry_);
  }

  void register_vaults(bool with_active) {
    vault_lifecycle::VaultList list;
    list.vaults = {{"Active", active_.string(), {}, {}, {}, {}}, {"Other", other_.string(), {}, {}, {}, {}}};
    if (with_active) list.active_vault = active_.string();
    ASSERT_TRUE(vault_lifecycle::write_vault_list(list));
  }

  Result<std::string> snapshot(Json args) { return run_command(registry_, "note_health_snapshot", std::move(args)); }

  test_support::ConfigSandbox config_;
  TempFolder tmp_{"brelto-health"};
  fs::path active_ = tmp_ / "active";
  fs::path other_ = tmp_ / "other";
  fs::path outside_ = tmp_ / "outside";
  dispatch::CommandRegistry registry_;
};

TEST_F(NoteHealthCommand, MeasuresANoteOfTheVaultThatHoldsIt) {
  register_vaults(true);
  write_text_file(active_ / "sub" / "a.md", "abc");
  write_text_file(other_ / "b.md", "aaa\n");
  struct Case {
    Json args;
    std::uint64_t bytes;
  };
  const std::vector<Case> cases = {
      {{{"path", "sub/a.md"}, {"vaultPath", active_.string()}}, 3},
      {{{"path", (active_ / "sub" / "a.md").string()}, {"vaultPath", nullptr}}, 3},
      {{{"path", "sub/a.md"}}, 3},  // relative, without a vault: the active vault
      {{{"path", (other_ / "b.md").string()}}, 4},
      {{{"path", "b.md"}, {"vaultPath", other_.string()}}, 4},
  };
  for (const auto& c : cases) {
    auto reply = snapshot(c.args);
    ASSERT_TRUE(reply) << c.args.dump() << ": " << reply.error();
    EXPECT_EQ(Json::parse(*reply)["bytes"], c.bytes) << c.args.dump();
  }
}

TEST_F(NoteHealthCommand, RefusesWhatLiesOutsideTheVault) {
  register_vaults(true);
  write_text_file(other_ / "b.md", "b");
  write_text_file(outside_ / "c.md", "c");
  fs::create_symlink(outside_ / "c.md", active_ / "link.md");
  struct Case {
    Json args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{"path", (other_ / "b.md").string()}, {"vaultPath", active_.string()}}, "Path must stay inside the active vault"},
      {{{"path", "../outside/c.md"}, {"vaultPath", active_.string()}}, "Path must stay inside the active vault"},
      {{{"path", "link.md"}, {"vaultPath", active_.string()}}, "Path must stay inside the active vault"},
      {{{"path", "c.md"}, {"vaultPath", outside_.string()}}, "Vault path must match the active vault"},
      {{{"path", "c.md"}, {"vaultPath", (tmp_ / "gone").string()}}, "Active vault is not available"},
      // A note that cannot be read names its path and the system's cause.
      {{{"path", "missing.md"}, {"vaultPath", active_.string()}},
       "Failed to read " + (active_ / "missing.md").string() + ": No such file or directory"},
      {{{"path", "gone/missing.md"}, {"vaultPath", active_.string()}},
       "Failed to read " + (active_ / "gone" / "missing.md").string() + ": No such file or directory"},
      {{{"path", (active_ / "missing.md").string()}},
       "Failed to read " + (active_ / "missing.md").string() + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    auto reply = snapshot(c.args);
    ASSERT_FALSE(reply) << c.args.dump();
    EXPECT_EQ(reply.error(), c.error) << c.args.dump();
  }
}

TEST_F(NoteHealthCommand, WithoutAnActiveVaultNeedsAVaultOrAKnownOne) {
  register_vaults(false);
  write_text_file(other_ / "b.md", "b");
  auto relative = snapshot({{"path", "b.md"}});
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error(), "No active vault selected");
  EXPECT_TRUE(snapshot({{"path", (other_ / "b.md").string()}}));
  // A folder the user never registered is not read, whatever it holds.
  write_text_file(outside_ / "c.md", "c");
  const std::vector<std::pair<Json, std::string>> refused = {
      {{{"path", "c.md"}, {"vaultPath", outside_.string()}}, "Vault path must match the active vault"},
      {{{"path", (outside_ / "c.md").string().substr(1)}, {"vaultPath", "/"}}, "Vault path must match the active vault"},
      {{{"path", (outside_ / "c.md").string()}}, "No active vault selected"},
  };
  for (const auto& [args, error] : refused) {
    auto outside = snapshot(args);
    ASSERT_FALSE(outside) << args.dump();
    EXPECT_EQ(outside.error(), error) << args.dump();
  }
}

TEST_F(NoteHealthCommand, NeverChangesThePathologicalNoteItMeasures) {
  register_vaults(true);
  const std::string text = "x" + std::string(700, '\\') + "*\n";
  write_text_file(active_ / "bad.md", text);
  auto reply = snapshot({{"path", "bad.md"}, {"vaultPath", active_.string()}});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(Json::parse(*reply)["health"]["runaway_escape_run"], 700);
  EXPECT_EQ(read_text_file(active_ / "bad.md"), text);
}

TEST_F(NoteHealthCommand, ArgumentsOfTheWrongTypeAreTheFrameworksError) {
  for (const Json& args : {Json::object(), Json{{"path", 5}}, Json{{"path", "a.md"}, {"vaultPath", 1}}}) {
    auto reply = snapshot(args);
    ASSERT_FALSE(reply) << args.dump();
    EXPECT_TRUE(reply.error().starts_with("invalid args `")) << reply.error();
  }
}

}  // namespace
}  // namespace brelto::commands
