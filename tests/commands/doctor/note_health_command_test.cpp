// The note health snapshot command: the vault checks on real temp vaults
// registered in a temp configuration folder.

#include "commands/doctor/doctor_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_fixture.hpp"
#include "support/temp_folder.hpp"

namespace brelto::commands {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using test_support::read_text_file;
using test_support::write_text_file;

// Two registered vaults, `active` the active one, and a folder outside both.
class NoteHealthCommand : public testing::CommandTest {
 protected:
  Result<std::string> snapshot(Json args) { return run("note_health_snapshot", std::move(args)); }
};

TEST_F(NoteHealthCommand, MeasuresANoteOfTheVaultThatHoldsIt) {
  register_both();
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

// The boundary's refusals are rows of the command refusal table
// (tests/commands/command_refusals_test.cpp).
TEST_F(NoteHealthCommand, RefusesWhatLiesOutsideTheVault) {
  register_both();
  struct Case {
    Json args;
    std::string error;
  };
  const std::vector<Case> cases = {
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

// Without an active vault a note of a known vault is found from its path;
// the refusals are rows of the command refusal table.
TEST_F(NoteHealthCommand, WithoutAnActiveVaultNeedsAVaultOrAKnownOne) {
  use(testing::Vaults::kBothNoActive);
  write_text_file(other_ / "b.md", "b");
  EXPECT_TRUE(snapshot({{"path", (other_ / "b.md").string()}}));
}

TEST_F(NoteHealthCommand, NeverChangesThePathologicalNoteItMeasures) {
  register_both();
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
