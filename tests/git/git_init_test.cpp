// Putting a folder under version control with the real git: the refusals
// that leave the folder as it was, the first commit with the `.gitignore`
// seed, and the caches told about the new file.

#include "git/git_init.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/git_wrapper.hpp"
#include "support/scoped_env_var.hpp"
#include "support/vault_marks.hpp"
#include "vault/cache/cache_key.hpp"
#include "vault_lifecycle/vault_gitignore.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnvVar;

class GitInit : public ::testing::Test {
 protected:
  // No repository above the test's folders.
  ScopedEnvVar ceiling_{"GIT_CEILING_DIRECTORIES", fs::temp_directory_path().string()};
  testing::GitSettings settings_;
  test_support::TempFolder tmp_{"brelto-init"};

  // Runs git in a folder and records a test failure if it fails, but still returns its standard
  // output.
  std::string git_in(const fs::path& folder, const std::vector<std::string>& args) {
    auto out = test_support::run_git(folder, args);
    EXPECT_TRUE(out.status.success()) << out.stderr_text;
    return out.stdout_text;
  }
};

// A new repository gets the seed .gitignore and one commit on main holding both files. Its local
// user name is set, and only the seed file is marked, under its note key.
TEST_F(GitInit, FreshFolderGetsOneCommitWithTheSeed) {
  const fs::path vault = tmp_ / "vault";
  test_support::write_text_file(vault / "note one.md", "# One\n");
  test_support::take_vault_marks(vault);

  ASSERT_TRUE(init_vault_repository(vault));
  EXPECT_EQ(test_support::read_text_file(vault / ".gitignore"), std::string(vault_lifecycle::kVaultGitignoreSeed));
  EXPECT_EQ(git_in(vault, {"log", "--format=%s"}), "Initial vault setup\n");
  EXPECT_EQ(git_in(vault, {"branch", "--show-current"}), "main\n");
  EXPECT_EQ(git_in(vault, {"show", "--format=", "--name-only", "HEAD"}), ".gitignore\nnote one.md\n");
  EXPECT_EQ(git_in(vault, {"config", "--local", "user.name"}), "brelto\n");
  EXPECT_EQ(test_support::take_vault_marks(vault),
            test_support::expected_marks({vault / ".gitignore"}, {vault::cache::note_key(".gitignore")}));
}

// An existing .gitignore is kept, so the first commit holds only that file and nothing is marked.
TEST_F(GitInit, ExistingGitignoreIsLeftAlone) {
  const fs::path vault = tmp_ / "vault";
  test_support::write_text_file(vault / ".gitignore", "mine\n");
  test_support::take_vault_marks(vault);
  ASSERT_TRUE(init_vault_repository(vault));
  EXPECT_EQ(test_support::read_text_file(vault / ".gitignore"), "mine\n");
  EXPECT_EQ(git_in(vault, {"show", "--format=", "--name-only", "HEAD"}), ".gitignore\n");
  EXPECT_EQ(test_support::take_vault_marks(vault), test_support::VaultMarks{}) << "nothing changed in the vault";
}

// Broad folder names are matched without regard to case. A marker file or marker folder lets such
// a folder be used, and names that only resemble these folders are accepted.
TEST_F(GitInit, BroadPersonalFolders) {
  struct Case {
    std::string name;
    std::string marker;  // "" none; a trailing "/" makes a folder
    bool refused;
  };
  for (const Case& c : {
           Case{"Documents", "", true},
           Case{"DOWNLOADS", "", true},
           Case{"music", "", true},
           Case{"Documents", "AGENTS.md", false},
           Case{"Desktop", "welcome_to_brelto.md", false},
           Case{"Pictures", "attachments/", false},
           Case{"Videos", "type/", false},
           // Markers of the wrong kind do not count.
           Case{"Templates", "AGENTS.md/", true},
           Case{"Public", "attachments", true},
           Case{"documents2", "", false},
           Case{"My Documents", "", false},
       }) {
    test_support::TempFolder parent{"brelto-init-broad"};
    const fs::path vault = parent / c.name;
    fs::create_directories(vault);
    // A marker ending in "/" becomes a folder, and any other non-empty marker becomes an empty
    // file.
    if (c.marker.ends_with("/")) {
      fs::create_directories(vault / c.marker.substr(0, c.marker.size() - 1));
    } else if (!c.marker.empty()) {
      test_support::write_text_file(vault / c.marker, "");
    }
    auto done = init_vault_repository(vault);
    if (c.refused) {
      ASSERT_FALSE(done) << c.name;
      EXPECT_EQ(done.error(), "Choose a dedicated vault folder before initializing Git. '" + vault.string() +
                                  "' looks like a broad personal folder; create or select a subfolder such as '" +
                                  (vault / "brelto").string() + "' instead.");
      // A refusal creates no repository.
      EXPECT_FALSE(fs::exists(vault / ".git")) << c.name;
    } else {
      EXPECT_TRUE(done) << c.name << ": " << done.error();
    }
  }
}

// A folder inside another work tree is refused before anything is written: neither .git nor
// .gitignore appears.
TEST_F(GitInit, FolderInsideAnotherWorkTreeIsRefused) {
  test_support::GitRepo repo(tmp_ / "outer");
  fs::create_directories(repo / "notes");
  auto done = init_vault_repository(repo / "notes");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(),
            "This vault is already inside a Git work tree. brelto will use the parent repository instead of creating "
            "an embedded repository.");
  EXPECT_FALSE(fs::exists(repo / "notes" / ".git"));
  EXPECT_FALSE(fs::exists(repo / "notes" / ".gitignore"));
}

// A repository root passes the check for an enclosing work tree, so a second run reaches the
// commit step, finds nothing new and fails there. The history keeps its single commit.
TEST_F(GitInit, RepositoryRootRunsAgainAndFailsWithNothingNew) {
  const fs::path vault = tmp_ / "vault";
  test_support::write_text_file(vault / "a.md", "a\n");
  ASSERT_TRUE(init_vault_repository(vault));
  auto again = init_vault_repository(vault);
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().starts_with("git commit failed: ")) << again.error();
  EXPECT_EQ(git_in(vault, {"log", "--format=%s"}), "Initial vault setup\n");
}

// A path that is a file and a path that is missing get different messages.
TEST_F(GitInit, PathsThatAreNoFolder) {
  test_support::write_text_file(tmp_ / "file.md", "x");
  EXPECT_EQ(init_vault_repository(tmp_ / "file.md").error(), "Choose a folder before initializing Git");
  EXPECT_EQ(init_vault_repository(tmp_ / "missing").error(), "Choose an existing vault folder before initializing Git");
}

TEST_F(GitInit, FirstCommitIsUnsignedWhateverTheUserConfigures) {
  // A git whose global configuration asks for signing with a program that
  // is not there.
  const fs::path global = tmp_ / "global.gitconfig";
  // The global configuration demands signing through a program that does not exist.
  test_support::write_text_file(global, "[commit]\n\tgpgsign = true\n[gpg]\n\tprogram = " +
                                            (tmp_ / "no-gpg").string() + "\n");
  testing::GitSettings signing;
  // The wrapper script points git at that global configuration and then runs the real git.
  signing.use_program(test_support::write_script(tmp_ / "git",
                                                 "export GIT_CONFIG_GLOBAL='" + global.string() + "'\nexec '" +
                                                     testing::real_git_program().string() + "' \"$@\"\n")
                          .string());
  const fs::path vault = tmp_ / "vault";
  fs::create_directories(vault);
  auto done = init_vault_repository(vault);
  // The init succeeds, so the first commit is made without signing.
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(git_in(vault, {"log", "--format=%s"}), "Initial vault setup\n");
}

TEST_F(GitInit, GitThatCannotStart) {
  test_support::TempFolder empty{"brelto-init-nopath"};
  const fs::path vault = tmp_ / "vault";
  fs::create_directories(vault);
  // With PATH holding only an empty folder, git cannot be found.
  ScopedEnvVar path("PATH", empty.path().string());
  auto done = init_vault_repository(vault);
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().starts_with("Failed to run git init: ")) << done.error();
  // The .gitignore seed is not written when git cannot be started.
  EXPECT_FALSE(fs::exists(vault / ".gitignore"));
}

}  // namespace
}  // namespace brelto::git
