// get_modified_files and git_discard_file through their command bodies:
// the argument shapes, the replies, and git run only in a registered vault.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commands/command_fixture.hpp"
#include "paths/path_forms.hpp"
#include "support/temp_folder.hpp"
#include "support/vault_marks.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;
using test_support::expected_marks;
using test_support::take_vault_marks;
using test_support::VaultMarks;

// A vault repository with two committed notes. The marks from that setup are cleared, so each test
// sees only the marks its own commands leave.
class GitStatusCommands : public CommandTest {
 protected:
  GitStatusCommands() {
    use(Vaults::kBoth);
    repo_.write("a.md", "one\ntwo\n");
    repo_.write("keep.md", "keep\n");
    repo_.commit_all("base");
    (void)take_vault_marks(active_);
  }
  // JSON-encodes a path the way the reply does, so escapes in absolute paths match on any
  // platform.
  static std::string quoted(const fs::path& path) { return json::Value(paths::path_to_text(path)).dump(); }

  test_support::ScopedEnvVar ceiling_{"GIT_CEILING_DIRECTORIES", tmp_.path().parent_path().string()};
  test_support::GitRepo repo_{active_};
};

TEST_F(GitStatusCommands, ModifiedFilesReply) {
  // "one,two" becomes "one,2,three": two lines added and one deleted. The untracked note counts
  // its two lines as added, and its deleted count is null.
  repo_.write("a.md", "one\n2\nthree\n");
  repo_.write("new note.md", "x\ny\n");
  const std::string a = active_.string();
  // path is absolute and relativePath is relative to the vault.
  const std::string with_stats = "[{\"path\":" + quoted(active_ / "a.md") +
                                 ",\"relativePath\":\"a.md\",\"status\":\"modified\",\"addedLines\":2,"
                                 "\"deletedLines\":1,\"binary\":false},{\"path\":" +
                                 quoted(active_ / "new note.md") +
                                 ",\"relativePath\":\"new note.md\",\"status\":\"untracked\",\"addedLines\":2,"
                                 "\"deletedLines\":null,\"binary\":false}]";
  // Only an explicit true turns the line counts on.
  EXPECT_EQ(run("get_modified_files", {{"vaultPath", a}, {"includeStats", true}}), with_stats);

  const std::string without = "[{\"path\":" + quoted(active_ / "a.md") +
                              ",\"relativePath\":\"a.md\",\"status\":\"modified\",\"addedLines\":null,"
                              "\"deletedLines\":null,\"binary\":false},{\"path\":" +
                              quoted(active_ / "new note.md") +
                              ",\"relativePath\":\"new note.md\",\"status\":\"untracked\",\"addedLines\":null,"
                              "\"deletedLines\":null,\"binary\":false}]";
  // Without stats, both counts are null for every file. Absent, null and false all give the same
  // reply.
  EXPECT_EQ(run("get_modified_files", {{"vaultPath", a}}), without);
  EXPECT_EQ(run("get_modified_files", {{"vaultPath", a}, {"includeStats", nullptr}}), without);
  EXPECT_EQ(run("get_modified_files", {{"vaultPath", a}, {"includeStats", false}}), without);
  // Listing writes nothing, so it leaves no marks.
  EXPECT_EQ(take_vault_marks(active_), VaultMarks{}) << "a listing marks nothing";
}

TEST_F(GitStatusCommands, ArgumentShapes) {
  auto missing = run("get_modified_files", json::Value::object());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), dispatch::invalid_args_error("vaultPath", "get_modified_files",
                                                          dispatch::missing_key_cause("get_modified_files",
                                                                                      "vaultPath")));
  auto stats = run("get_modified_files", {{"vaultPath", active_.string()}, {"includeStats", "yes"}});
  ASSERT_FALSE(stats);
  EXPECT_TRUE(stats.error().starts_with("invalid args `includeStats` for command `get_modified_files`"))
      << stats.error();
  // relativePath is required, and a missing one is reported against that key.
  auto relative = run("git_discard_file", {{"vaultPath", active_.string()}});
  ASSERT_FALSE(relative);
  EXPECT_TRUE(relative.error().starts_with("invalid args `relativePath` for command `git_discard_file`"))
      << relative.error();
  auto number = run("git_discard_file", {{"vaultPath", active_.string()}, {"relativePath", 3}});
  ASSERT_FALSE(number);
  EXPECT_TRUE(number.error().starts_with("invalid args `relativePath`")) << number.error();
}

TEST_F(GitStatusCommands, DiscardRepliesNullAndMarksTheFile) {
  repo_.write("a.md", "edited\n");
  repo_.write("draft.md", "draft\n");
  // Discard replies null. A tracked file goes back to its committed text, while an untracked file
  // is deleted.
  EXPECT_EQ(run("git_discard_file", {{"vaultPath", active_.string()}, {"relativePath", "a.md"}}), "null");
  EXPECT_EQ(run("git_discard_file", {{"vaultPath", active_.string()}, {"relativePath", "draft.md"}}), "null");
  EXPECT_EQ(test_support::read_text_file(active_ / "a.md"), "one\ntwo\n");
  EXPECT_FALSE(fs::exists(active_ / "draft.md"));
  // Each discarded file is marked both by absolute path and by vault-relative key.
  EXPECT_EQ(take_vault_marks(active_), expected_marks({active_ / "a.md", active_ / "draft.md"}, {"a.md", "draft.md"}));
  // After both discards the working tree matches HEAD, so nothing is listed.
  EXPECT_EQ(run("get_modified_files", {{"vaultPath", active_.string()}}), "[]");

  // "" and "." name no single file. Anything starting with ".." leaves the vault, and the expected
  // message is chosen by that prefix.
  for (const std::string relative : {"", ".", "..", "../other/o.md"}) {
    auto refused = run("git_discard_file", {{"vaultPath", active_.string()}, {"relativePath", relative}});
    ASSERT_FALSE(refused) << relative;
    EXPECT_EQ(refused.error(), relative.starts_with("..") ? "File path is outside the vault"
                                                          : "File path must name one file of the vault");
  }
}

// A repository the user never registered keeps its changes; a registered
// vault outside any work tree answers as the operations do.
TEST_F(GitStatusCommands, OnlyRegisteredVaults) {
  // A real repository with an uncommitted edit, outside every registered vault.
  test_support::GitRepo stray(outside_ / "repo");
  stray.write("s.md", "committed\n");
  stray.commit_all("stray");
  stray.write("s.md", "the user's edit\n");
  // The stray repository, outside_ and the filesystem root are all refused by the registration
  // check before git runs there.
  for (const std::string& vault : {stray.root().string(), outside_.string(), std::string("/")}) {
    EXPECT_EQ(run("get_modified_files", {{"vaultPath", vault}}), fail("Vault path must match the active vault"))
        << vault;
    EXPECT_EQ(run("git_discard_file", {{"vaultPath", vault}, {"relativePath", "s.md"}}),
              fail("Vault path must match the active vault"))
        << vault;
  }
  // The user's edit in the unregistered repository is still on disk, so discard never reached it.
  EXPECT_EQ(test_support::read_text_file(stray / "s.md"), "the user's edit\n");

  // A registered vault outside a work tree lists nothing, but discard fails with its own message.
  EXPECT_EQ(run("get_modified_files", {{"vaultPath", other_.string()}, {"includeStats", true}}), "[]");
  EXPECT_EQ(run("git_discard_file", {{"vaultPath", other_.string()}, {"relativePath", "o.md"}}),
            fail("Vault is not inside a Git work tree"));
  // A folder that does not exist fails with the code invalid_vault.
  EXPECT_EQ(run("get_modified_files", {{"vaultPath", (tmp_ / "gone").string()}}), fail("invalid_vault"));
}

}  // namespace
}  // namespace brelto::commands::testing
