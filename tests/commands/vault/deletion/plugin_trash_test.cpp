// trash_plugin_note: the move into `.trash` under a stamped name, the name
// search when a name is taken, and the refusals that leave the note where
// it was.

#include "commands/vault/deletion/plugin_trash.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "deletion_fixture.hpp"
#include "json/record.hpp"
#include "support/vault_marks.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::commands {
namespace {

namespace fs = std::filesystem;
using Json = json::Value;
using test_support::read_text_file;
using test_support::write_text_file;

// A fixed clock reading in milliseconds since the epoch; a trashed name is the stamp, a dash and
// the old name, e.g. ".trash/1700000000123-a.md".
constexpr std::uint64_t kStamp = 1'700'000'000'123;

// Both vaults are registered; the file in outside_ lets the refusal tests show that nothing beyond
// the vault was touched.
class PluginTrashTest : public testing::DeletionTest {
 protected:
  void SetUp() override {
    register_both();
    write_text_file(active_ / "notes" / "a.md", "note a");
    write_text_file(outside_ / "x.md", "outside");
  }

  // The command with the clock stopped at kStamp.
  Result<std::string> trash(const std::string& path, std::optional<std::string> vault_path = std::nullopt) {
    // The third argument is the clock; a constant time point makes every stamped name predictable.
    return trash_plugin_note(path, vault_path, [] {
      return std::chrono::system_clock::time_point(std::chrono::milliseconds(kStamp));
    });
  }

  // Builds the reply as the command gives it: relative to the vault root and joined with forward
  // slashes.
  static std::string name_at(std::uint64_t stamp, std::string_view name) {
    return fmt::format(".trash/{}-{}", stamp, name);
  }

  // The active vault's trash folder; SetUp never creates it, so a test can check that a refusal
  // did not create it either.
  fs::path trash_ = active_ / ".trash";
};

TEST_F(PluginTrashTest, MovesTheNoteIntoTrashUnderAStampedName) {
  auto moved = trash("notes/a.md");
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(*moved, name_at(kStamp, "a.md"));
  EXPECT_FALSE(fs::exists(active_ / "notes" / "a.md"));
  EXPECT_EQ(read_text_file(active_ / *moved), "note a");
  EXPECT_TRUE(vault_watcher::is_self_write(active_ / "notes/a.md"));
  // The log line pairs the absolute source path with the vault-relative name in the trash.
  EXPECT_EQ(log_.messages("brelto_lib::commands::trash_cmds"),
            (std::vector<std::string>{"plugin trash: moved " + (active_ / "notes/a.md").string() + " to " + *moved}));

  // A second a.md in the same millisecond takes the next stamp; a note
  // already in the trash moves again within it.
  write_text_file(other_ / "a.md", "other a");
  // The name kStamp-a.md is already taken by the first move, so this note gets kStamp+1, i.e.
  // 1700000000124-a.md; an absolute path with an explicit vault is accepted too.
  write_text_file(active_ / "a.md", "root a");
  EXPECT_EQ(trash((active_ / "a.md").string(), active_.string()), Result<std::string>(name_at(kStamp + 1, "a.md")));
  // The trashed note's own name already starts with the stamp, so it is prefixed again as
  // kStamp-kStamp-a.md, a name not yet taken.
  auto again = trash(*moved);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, name_at(kStamp, fmt::format("{}-a.md", kStamp)));
  EXPECT_EQ(read_text_file(active_ / *again), "note a");
  // Another registered vault has a trash of its own.
  EXPECT_EQ(trash("a.md", other_.string()), Result<std::string>(name_at(kStamp, "a.md")));
  EXPECT_EQ(read_text_file(other_ / name_at(kStamp, "a.md")), "other a");
}

// The note leaves its place for the trash: both caches are told of both
// paths, and a refusal marks nothing.
TEST_F(PluginTrashTest, TheMoveMarksTheNoteAndItsTrashNameForBothCaches) {
  using test_support::expected_marks;
  using test_support::take_vault_marks;
  take_vault_marks(active_);
  // The path is normalised before marking: both caches see notes/a.md, not the ".." form that was
  // sent.
  auto moved = trash("notes/../notes/a.md");
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(take_vault_marks(active_),
            expected_marks({active_ / "notes/a.md", active_ / *moved}, {"notes/a.md", *moved}));
  // The note is already gone, so this refusal must add no marks.
  ASSERT_FALSE(trash("notes/a.md"));
  EXPECT_EQ(take_vault_marks(active_), test_support::VaultMarks{});
}

// A folder moves whole with its contents, and a link moves as a link, leaving its target where it
// was.
TEST_F(PluginTrashTest, MovesFoldersAndLinksAsThemselves) {
  write_text_file(active_ / "notes" / "deep" / "b.md", "b");
  fs::create_symlink(active_ / "notes" / "a.md", active_ / "link.md");
  // The trailing slash does not hide the folder's name: the entry becomes kStamp-deep.
  EXPECT_EQ(trash("notes/deep/"), Result<std::string>(name_at(kStamp, "deep")));
  EXPECT_EQ(read_text_file(trash_ / fmt::format("{}-deep", kStamp) / "b.md"), "b");
  EXPECT_EQ(trash("link.md"), Result<std::string>(name_at(kStamp, "link.md")));
  EXPECT_TRUE(fs::is_symlink(trash_ / fmt::format("{}-link.md", kStamp)));
  EXPECT_EQ(read_text_file(active_ / "notes" / "a.md"), "note a");
}

// Stamps kStamp to kStamp+4 are taken, so the search settles on kStamp+5 and the taken files keep
// their contents.
TEST_F(PluginTrashTest, TakenNamesAreSkippedUpToTheLimit) {
  for (std::uint64_t i = 0; i < 5; ++i) write_text_file(trash_ / fmt::format("{}-a.md", kStamp + i), "taken");
  EXPECT_EQ(trash("notes/a.md"), Result<std::string>(name_at(kStamp + 5, "a.md")));
  EXPECT_EQ(read_text_file(trash_ / fmt::format("{}-a.md", kStamp)), "taken");

  write_text_file(active_ / "notes" / "a.md", "again");
  for (std::uint64_t i = 5; i < kTrashNameAttempts; ++i) {
    // kStamp+5 already holds the note moved above, so only the remaining stamps up to the limit
    // are filled.
    if (i != 5) write_text_file(trash_ / fmt::format("{}-a.md", kStamp + i), "taken");
  }
  // Every stamp from kStamp to kStamp+kTrashNameAttempts-1 is now taken, so the search gives up
  // with a collision error and the note stays put.
  auto full = trash("notes/a.md");
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), "brelto:trash:collision: \"a.md\" could not be named in .trash");
  EXPECT_EQ(read_text_file(active_ / "notes" / "a.md"), "again");
  // The search stops at the limit and never tries the stamp just past it.
  EXPECT_FALSE(fs::exists(trash_ / fmt::format("{}-a.md", kStamp + kTrashNameAttempts)));
}

// The boundary's refusals are rows of the command refusal table
// (tests/commands/command_refusals_test.cpp).
TEST_F(PluginTrashTest, RefusalsLeaveTheNoteAndCreateNoTrash) {
  // Each case names the vault itself, either directly or through "..", so there is no final name
  // to stamp.
  struct Case {
    std::string path;
    std::optional<std::string> vault_path;
    std::string error;
  };
  const std::vector<Case> cases = {
      // The vault itself has no name to keep in its trash.
      {"", std::nullopt, "brelto:trash:invalid-name: \"\" has no file name"},
      {"notes/..", std::nullopt, "brelto:trash:invalid-name: \"notes/..\" has no file name"},
      {active_.string(), active_.string(), "brelto:trash:invalid-name: \"" + active_.string() + "\" has no file name"},
  };
  for (const auto& c : cases) {
    auto reply = trash(c.path, c.vault_path);
    ASSERT_FALSE(reply) << c.path << " -> " << *reply;
    EXPECT_EQ(reply.error(), c.error) << c.path;
  }
  // The name check comes before the trash folder would be made, so a refused call leaves no .trash
  // behind.
  EXPECT_FALSE(fs::exists(trash_));
  EXPECT_EQ(read_text_file(active_ / "notes" / "a.md"), "note a");
  EXPECT_EQ(read_text_file(outside_ / "x.md"), "outside");
}

// A dangling link at the first candidate name is refused with the boundary error rather than
// skipped, and the place it points to is never created.
TEST_F(PluginTrashTest, ALinkThatLeadsNowhereIsNeverAName) {
  // It could land the note wherever it points.
  fs::create_directories(trash_);
  fs::create_symlink(outside_ / "landing.md", trash_ / fmt::format("{}-a.md", kStamp));
  auto reply = trash("notes/a.md");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "Path must stay inside the active vault");
  EXPECT_FALSE(fs::exists(outside_ / "landing.md"));
  EXPECT_EQ(read_text_file(active_ / "notes" / "a.md"), "note a");
}

// A trash folder that links outside the vault is refused before the move, so the outside folder
// stays empty.
TEST_F(PluginTrashTest, ATrashThatLeadsOutOfTheVaultIsRefused) {
  fs::create_directories(outside_ / "bin");
  fs::create_symlink(outside_ / "bin", trash_);
  auto reply = trash("notes/a.md");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "Path must stay inside the active vault");
  EXPECT_TRUE(fs::is_empty(outside_ / "bin"));
  EXPECT_EQ(read_text_file(active_ / "notes" / "a.md"), "note a");

  // A trash that is a file cannot be made a folder.
  fs::remove(trash_);
  write_text_file(trash_, "not a folder");
  auto blocked = trash("notes/a.md");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("brelto:trash:io: ")) << blocked.error();
  EXPECT_EQ(read_text_file(active_ / "notes" / "a.md"), "note a");
}

// Through the registry no clock is passed in, so the stamp comes from the system clock; a blank
// vaultPath selects the active vault.
TEST_F(PluginTrashTest, TheCommandUsesTheSystemClock) {
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  auto reply = run("trash_plugin_note", Json{{"path", "notes/a.md"}, {"vaultPath", " "}});
  ASSERT_TRUE(reply) << reply.error();
  auto relative = json::read<std::string>(*reply);
  ASSERT_TRUE(relative);
  ASSERT_TRUE(relative->starts_with(".trash/") && relative->ends_with("-a.md")) << *relative;
  // Drops the 7 characters of ".trash/" and the 5 of "-a.md", leaving only the stamp digits.
  const std::string digits = relative->substr(7, relative->size() - 7 - 5);
  EXPECT_GE(std::stoll(digits), before);
  EXPECT_EQ(read_text_file(active_ / *relative), "note a");
  // Without a path key the argument reader refuses the call before the command runs.
  auto missing = run("trash_plugin_note", Json{{"vaultPath", " "}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "invalid args `path` for command `trash_plugin_note`: command trash_plugin_note missing required key path");
}

}  // namespace
}  // namespace brelto::commands
