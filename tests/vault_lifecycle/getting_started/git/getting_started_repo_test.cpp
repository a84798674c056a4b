// The Getting Started vault cloned from a local bare template repository
// with the real git: the clone cut loose from the template, AGENTS.md
// refreshed or kept, the legacy config/agents.md migrated, and a commit
// only when something changed.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "git/git_clone.hpp"
#include "support/git_repo.hpp"
#include "support/scoped_env_var.hpp"
#include "support/temp_folder.hpp"
#include "vault_boundary/i18n_error.hpp"
#include "vault_lifecycle/getting_started/getting_started.hpp"
#include "vault_lifecycle/guidance/agents_guidance.hpp"

namespace brelto::vault_lifecycle {
namespace {

namespace fs = std::filesystem;
using test_support::GitRepo;
using test_support::read_text_file;
using test_support::ScopedEnvVar;
using test_support::TempFolder;

// The template repository lives at bare_ and the clone target is target_, with the URL variable
// pointing at bare_ from construction on. temp_ is declared first, so bare_ and target_ can be
// built from it.
class GettingStartedRepoTest : public ::testing::Test {
 protected:
  // Publishes a template holding `files` (path, content) as the bare
  // repository the variable points at.
  void publish(const std::vector<std::pair<std::string, std::string>>& files) {
    // An author repository is committed once and pushed to a fresh bare repository whose branch is
    // main, so publish runs at most once per test.
    GitRepo author(temp_ / "author");
    for (const auto& [path, content] : files) author.write(path, content);
    author.commit_all("Template");
    test_support::run_git(temp_.path(), {"init", "-q", "--bare", "-b", "main", bare_.string()});
    author.git({"push", "-q", bare_.string(), "HEAD:refs/heads/main"});
  }

  std::string git_in_vault(const std::vector<std::string>& args) const {
    return test_support::run_git(target_, args).stdout_text;
  }
  // Commit subjects newest first, one per line of git log; a line is taken only when it ends in a
  // newline.
  std::vector<std::string> subjects() const {
    std::vector<std::string> lines;
    std::string all = git_in_vault({"log", "--format=%s"});
    for (std::size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(all.substr(start, end - start));
    }
    return lines;
  }

  TempFolder temp_;
  fs::path bare_ = temp_ / "template.git";
  fs::path target_ = temp_ / "Documents" / "Getting Started";
  // The variable is read when the clone is made, so a test can publish after construction, or
  // override the URL in a narrower scope.
  ScopedEnvVar repo_url_{std::string(kGettingStartedRepoUrlVar), "file://" + bare_.string()};
};

// An outdated AGENTS.md is overwritten with the template and the remote is removed. One commit
// with kTemplateCommitMessage lands on top of the template's, leaving a clean tree.
TEST_F(GettingStartedRepoTest, ReplacesAnOutdatedAgentsMdCutsTheRemoteAndCommits) {
  publish({{"AGENTS.md", "# Old guidance\nDo not add `title:` frontmatter.\n"}, {"Welcome.md", "# Welcome\n"}});
  const auto result = create_getting_started_from_repo(target_);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, fs::canonical(target_).string());
  EXPECT_EQ(read_text_file(target_ / "AGENTS.md"), agents_md_template());
  EXPECT_EQ(read_text_file(target_ / "Welcome.md"), "# Welcome\n");
  EXPECT_EQ(git_in_vault({"remote"}), "");
  EXPECT_EQ(subjects(), (std::vector<std::string>{std::string(kTemplateCommitMessage), "Template"}));
  EXPECT_EQ(git_in_vault({"status", "--porcelain"}), "");
}

// A current AGENTS.md leaves nothing to change, so the history keeps only the template commit.
TEST_F(GettingStartedRepoTest, ACurrentAgentsMdIsKeptAndNothingIsCommitted) {
  publish({{"AGENTS.md", std::string(agents_md_template())}, {"Welcome.md", "# Welcome\n"}});
  const auto result = create_getting_started_from_repo(target_);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(subjects(), std::vector<std::string>{"Template"});
  EXPECT_EQ(git_in_vault({"remote"}), "");
}

// The heading alone does not mark the file outdated, so the user's text stays and nothing is
// committed.
TEST_F(GettingStartedRepoTest, AUserWrittenAgentsMdStays) {
  const std::string mine = "# House rules\nKeep notes short.\n# AGENTS.md \xE2\x80\x94 brelto Vault\n";
  publish({{"AGENTS.md", mine}});
  ASSERT_TRUE(create_getting_started_from_repo(target_));
  EXPECT_EQ(read_text_file(target_ / "AGENTS.md"), mine);
  EXPECT_EQ(subjects(), std::vector<std::string>{"Template"});
}

TEST_F(GettingStartedRepoTest, AMissingAgentsMdIsWrittenAndCommitted) {
  publish({{"Welcome.md", "# Welcome\n"}});
  ASSERT_TRUE(create_getting_started_from_repo(target_));
  EXPECT_EQ(read_text_file(target_ / "AGENTS.md"), agents_md_template());
  EXPECT_EQ(subjects().front(), kTemplateCommitMessage);
  EXPECT_EQ(git_in_vault({"status", "--porcelain"}), "");
}

// A root AGENTS.md that only points to config/agents.md is replaced by that file's text, the
// config folder goes, and the change is committed.
TEST_F(GettingStartedRepoTest, TheLegacyConfigAgentsMdMovesToTheRoot) {
  publish({{"AGENTS.md", "See config/agents.md\n"}, {"config/agents.md", "# Team rules\n"}});
  ASSERT_TRUE(create_getting_started_from_repo(target_));
  EXPECT_EQ(read_text_file(target_ / "AGENTS.md"), "# Team rules\n");
  EXPECT_FALSE(fs::exists(target_ / "config"));
  EXPECT_EQ(subjects().front(), kTemplateCommitMessage);
  EXPECT_EQ(git_in_vault({"status", "--porcelain"}), "");
}

// The cloned AGENTS.md is a link to a file outside the vault. Seeding replaces the link with a
// regular file and leaves the outside file as it was.
TEST_F(GettingStartedRepoTest, ALinkedAgentsMdIsReplacedNotWrittenThrough) {
  const fs::path outside = temp_ / "outside.md";
  test_support::write_text_file(outside, "Do not add `title:` frontmatter.\n");
  GitRepo author(temp_ / "author");
  fs::create_symlink(outside, author / "AGENTS.md");
  author.commit_all("Template");
  test_support::run_git(temp_.path(), {"init", "-q", "--bare", "-b", "main", bare_.string()});
  author.git({"push", "-q", bare_.string(), "HEAD:refs/heads/main"});

  ASSERT_TRUE(create_getting_started_from_repo(target_));
  EXPECT_EQ(read_text_file(outside), "Do not add `title:` frontmatter.\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target_ / "AGENTS.md")));
  EXPECT_EQ(read_text_file(target_ / "AGENTS.md"), agents_md_template());
}

TEST_F(GettingStartedRepoTest, SeedingNeverReachesPastTheVaultThroughClonedLinks) {
  // Files outside that the seeding would take for replaceable or legacy
  // guidance: a pointer file behind AGENTS.md, a legacy file behind a
  // linked config folder.
  const fs::path pointer = temp_ / "outside/pointer.md";
  const fs::path legacy = temp_ / "outside/config/agents.md";
  test_support::write_text_file(pointer, "See config/agents.md\n");
  test_support::write_text_file(legacy, "private\n");
  GitRepo author(temp_ / "author");
  fs::create_symlink(pointer, author / "AGENTS.md");
  // config is a link to an outside folder holding agents.md, so following it during migration
  // would reach a file outside the vault.
  fs::create_directory_symlink(legacy.parent_path(), author / "config");
  author.write("Welcome.md", "# Welcome\n");
  author.commit_all("Template");
  test_support::run_git(temp_.path(), {"init", "-q", "--bare", "-b", "main", bare_.string()});
  author.git({"push", "-q", bare_.string(), "HEAD:refs/heads/main"});

  // Neither outside file changes, and AGENTS.md ends as a regular file holding the template text.
  ASSERT_TRUE(create_getting_started_from_repo(target_));
  EXPECT_EQ(read_text_file(pointer), "See config/agents.md\n");
  EXPECT_EQ(read_text_file(legacy), "private\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target_ / "AGENTS.md")));
  EXPECT_EQ(read_text_file(target_ / "AGENTS.md"), agents_md_template());
}

// The target is checked before the URL, and a URL that is blank or empty counts as unset. Nothing
// is created, not even the target's parent.
TEST_F(GettingStartedRepoTest, BlankInputsAreRefusedBeforeAnythingIsWritten) {
  {
    ScopedEnvVar blank(std::string(kGettingStartedRepoUrlVar), "  ");
    EXPECT_EQ(create_getting_started_from_repo("   ").error(), "Target path is required");
    EXPECT_EQ(create_getting_started_from_repo(target_).error(),
              "Getting Started template repository is not configured");
  }
  {
    ScopedEnvVar empty(std::string(kGettingStartedRepoUrlVar), "");
    EXPECT_EQ(create_getting_started_from_repo(target_).error(),
              "Getting Started template repository is not configured");
  }
  EXPECT_FALSE(fs::exists(target_.parent_path()));
}

TEST_F(GettingStartedRepoTest, CloneFailuresPassThroughAndLeaveNoTarget) {
  // Nothing is published yet, so the clone fails and no target folder is left behind.
  const auto missing = create_getting_started_from_repo(target_);
  ASSERT_FALSE(missing);
  EXPECT_FALSE(fs::exists(target_));

  publish({{"Welcome.md", "# Welcome\n"}});
  test_support::write_text_file(target_ / "mine.md", "mine");
  const auto occupied = create_getting_started_from_repo(target_);
  ASSERT_FALSE(occupied);
  // A non-empty target makes the clone's own error key pass through, and the user's file stays.
  EXPECT_EQ(occupied.error(), vault_boundary::i18n_error(git::kCloneDestinationNotEmptyKey));
  EXPECT_EQ(read_text_file(target_ / "mine.md"), "mine");
}

TEST_F(GettingStartedRepoTest, TheUrlReachesGitWithItsSpaces) {
  publish({{"Welcome.md", "# Welcome\n"}});
  ScopedEnvVar spaced(std::string(kGettingStartedRepoUrlVar), " file://" + bare_.string());
  const auto result = create_getting_started_from_repo(target_);
  // git takes the leading space as part of the URL and finds no repository.
  ASSERT_FALSE(result);
  EXPECT_FALSE(fs::exists(target_));
}

}  // namespace
}  // namespace brelto::vault_lifecycle
