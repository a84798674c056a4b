// git_author_identity and git_commit through their command bodies, in a
// registered vault that is a real repository.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commands/command_fixture.hpp"
#include "git/git_author.hpp"
#include "support/temp_folder.hpp"
#include "support/vault_marks.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;

class GitCommitCommands : public CommandTest {
 protected:
  GitCommitCommands() { use(Vaults::kBoth); }

  test_support::ScopedEnvVar ceiling_{"GIT_CEILING_DIRECTORIES", tmp_.path().parent_path().string()};
};

TEST_F(GitCommitCommands, AuthorIdentityReply) {
  test_support::GitRepo repo(active_);
  // The fixture's git environment names the author; the repository gets the
  // default identity, which that address then overrides.
  EXPECT_EQ(run("git_author_identity", {{"vaultPath", active_.string()}}),
            R"({"name":"t","email":"t@t.invalid","source":"environment","warning":null})");
  EXPECT_EQ(repo.git({"config", "--local", "user.email"}), std::string(git::kDefaultAuthorEmail) + "\n");
  // Outside any repository there is no local configuration to write to.
  auto outside = run("git_author_identity", {{"vaultPath", other_.string()}});
  ASSERT_FALSE(outside);
  EXPECT_TRUE(outside.error().starts_with("git config failed: ")) << outside.error();
}

TEST_F(GitCommitCommands, CommitRepliesGitsOutput) {
  test_support::GitRepo repo(active_);
  repo.write("a.md", "a\n");
  repo.commit_all("first");
  repo.write("a.md", "changed\n");
  repo.write("new.md", "new\n");
  (void)test_support::take_vault_marks(active_);

  auto reply = run("git_commit", {{"vaultPath", active_.string()}, {"message", "  Saved from the page  "}});
  ASSERT_TRUE(reply) << reply.error();
  auto output = json::read<std::string>(*reply);
  ASSERT_TRUE(output) << *reply;
  EXPECT_NE(output->find("Saved from the page"), std::string::npos) << *output;
  EXPECT_EQ(repo.git({"show", "--format=", "--name-only", "HEAD"}), "a.md\nnew.md\n");
  EXPECT_EQ(test_support::take_vault_marks(active_), test_support::VaultMarks{})
      << "a commit changes no file of the vault";

  auto nothing = run("git_commit", {{"vaultPath", active_.string()}, {"message", "again"}});
  ASSERT_FALSE(nothing);
  EXPECT_TRUE(nothing.error().starts_with("git commit failed: ")) << nothing.error();
}

TEST_F(GitCommitCommands, RefusalsAndArguments) {
  EXPECT_EQ(run("git_commit", {{"vaultPath", active_.string()}, {"message", "m"}}),
            Result<std::string>(fail("Vault is not inside a Git work tree")));
  EXPECT_EQ(run("git_commit", {{"vaultPath", (tmp_ / "gone").string()}, {"message", "m"}}),
            Result<std::string>(fail("invalid_vault")));
  auto missing = run("git_commit", {{"vaultPath", active_.string()}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), dispatch::invalid_args_error("message", "git_commit",
                                                          dispatch::missing_key_cause("git_commit", "message")));
  EXPECT_FALSE(fs::exists(active_ / ".git"));
}

}  // namespace
}  // namespace brelto::commands::testing
