// init_git_repo through its command body: a registered vault folder
// becomes a repository with one commit; anything else is refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commands/command_fixture.hpp"
#include "support/temp_folder.hpp"
#include "support/vault_marks.hpp"
#include "vault/cache/cache_key.hpp"
#include "vault_lifecycle/vault_gitignore.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;

class GitInitCommand : public CommandTest {
 protected:
  GitInitCommand() { use(Vaults::kBoth); }

  // Keeps git from finding a repository above the temp folder. Without it, the refusal check for
  // outside_ could be answered by an enclosing repository.
  test_support::ScopedEnvVar ceiling_{"GIT_CEILING_DIRECTORIES", tmp_.path().parent_path().string()};
};

TEST_F(GitInitCommand, RegisteredVaultBecomesARepository) {
  // Writing the note is what makes there be something to commit.
  test_support::write_text_file(active_ / "note.md", "# Note\n");
  (void)test_support::take_vault_marks(active_);
  // Reply is JSON null on success. The marks taken just before throw away those left by writing
  // the note, so the check at the end sees only what init produced.
  EXPECT_EQ(run("init_git_repo", {{"vaultPath", active_.string()}}), "null");
  EXPECT_EQ(test_support::read_text_file(active_ / ".gitignore"), std::string(vault_lifecycle::kVaultGitignoreSeed));
  auto log = test_support::run_git(active_, {"log", "--format=%s", "main"});
  EXPECT_EQ(log.stdout_text, "Initial vault setup\n");
  // Init marks only the seeded .gitignore, both as a file path and under its note cache key.
  EXPECT_EQ(test_support::take_vault_marks(active_),
            test_support::expected_marks({active_ / ".gitignore"}, {vault::cache::note_key(".gitignore")}));
}

TEST_F(GitInitCommand, Refusals) {
  // A folder that does not exist is refused with a message of its own, ahead of the registration
  // check.
  EXPECT_EQ(run("init_git_repo", {{"vaultPath", (tmp_ / "gone").string()}}),
            Result<std::string>(fail("Choose an existing vault folder before initializing Git")));
  // outside_ exists but is not a registered vault. The next line confirms that no .git was created
  // there.
  EXPECT_EQ(run("init_git_repo", {{"vaultPath", outside_.string()}}),
            Result<std::string>(fail("Vault path must match the active vault")));
  EXPECT_FALSE(fs::exists(outside_ / ".git"));
  // An empty argument object fails in dispatch with the standard missing-key error for vaultPath.
  auto missing = run("init_git_repo", json::Value::object());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), dispatch::invalid_args_error("vaultPath", "init_git_repo",
                                                          dispatch::missing_key_cause("init_git_repo", "vaultPath")));
}

}  // namespace
}  // namespace brelto::commands::testing
