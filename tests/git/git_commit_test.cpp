// Committing a vault against real repositories: only the vault's paths,
// new and deleted files included, the unsigned retry after a signing
// failure, stale locks, and the wording of every failure.

#include "git/git_commit.hpp"

#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "git/git_author.hpp"
#include "support/git_wrapper.hpp"
#include "support/scoped_env_var.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnvVar;

std::string names_in_head(const test_support::GitRepo& repo) {
  // Status letter and path of each file HEAD changed; core.quotePath=false keeps the accented name
  // as UTF-8 rather than octal escapes.
  return repo.git({"-c", "core.quotePath=false", "show", "--format=", "--name-status", "HEAD"});
}

TEST(GitCommitAll, VaultAtTheRootCommitsNewChangedAndDeletedFiles) {
  testing::GitSettings settings;
  test_support::GitRepo repo;
  repo.write("old.md", "old\n");
  repo.write("kept.md", "one\n");
  repo.commit_all("first");
  fs::remove(repo / "old.md");
  repo.write("kept.md", "two\n");
  repo.write("daily/new note é.md", "new\n");

  auto output = git_commit_all(repo.root(), "Second commit");
  ASSERT_TRUE(output) << output.error();
  EXPECT_NE(output->find("Second commit"), std::string::npos) << *output;
  EXPECT_EQ(output->back(), '\n') << "git's output comes back untrimmed";
  // A for added, M for changed, D for deleted, in git's path order.
  EXPECT_EQ(names_in_head(repo), "A\tdaily/new note é.md\nM\tkept.md\nD\told.md\n");
  EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "Second commit\n");
  // Nothing is left unstaged or untracked.
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
  // The commit had an author although no configuration gave one.
  EXPECT_EQ(repo.git({"config", "--local", "user.email"}), std::string(kDefaultAuthorEmail) + "\n");
}

TEST(GitCommitAll, VaultInASubfolderCommitsOnlyItsOwnPaths) {
  testing::GitSettings settings;
  test_support::GitRepo repo;
  repo.write("outside.md", "base\n");
  repo.write("notes/vault/a.md", "base\n");
  repo.commit_all("first");
  repo.write("outside.md", "staged outside\n");
  repo.git({"add", "outside.md"});
  repo.write("untracked-outside.md", "x\n");
  repo.write("notes/vault/a.md", "changed\n");
  repo.write("notes/vault/sub/b.md", "new\n");
  repo.write("notes/sibling.md", "not the vault\n");

  // The vault is notes/vault, so only paths below it may enter the commit.
  auto output = git_commit_all(repo / "notes" / "vault", "Vault only");
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(names_in_head(repo), "M\tnotes/vault/a.md\nA\tnotes/vault/sub/b.md\n");
  // outside.md was staged before the call; it stays staged and out of the commit.
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "outside.md\n") << "the change outside stays staged";
  EXPECT_EQ(repo.git({"status", "--porcelain", "--", "notes/sibling.md", "untracked-outside.md"}),
            "?? notes/sibling.md\n?? untracked-outside.md\n");
}

TEST(GitCommitAll, VaultFolderNamedLikeAPatternCommitsOnlyItself) {
  // "notes*" is a plain folder name here: git must not read it as a
  // pattern that also takes in the sibling "notes-old".
  testing::GitSettings settings;
  test_support::GitRepo repo;
  repo.write("base.md", "base\n");
  repo.commit_all("first");
  repo.write("notes*/a.md", "vault\n");
  repo.write("notes-old/b.md", "sibling\n");

  // Were the name read as a pattern, notes-old/b.md would be committed as well.
  auto output = git_commit_all(repo / "notes*", "Vault only");
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(names_in_head(repo), "A\tnotes*/a.md\n");
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "?? notes-old/\n");
}

TEST(GitCommitAll, NothingToCommitFailsWithGitsExplanation) {
  testing::GitSettings settings;
  test_support::GitRepo repo;
  repo.write("a.md", "a\n");
  repo.commit_all("first");
  const std::string head = repo.head();

  // Nothing changed since the first commit.
  auto output = git_commit_all(repo.root(), "Nothing");
  ASSERT_FALSE(output);
  // git explains on its standard output, which then is the detail.
  EXPECT_TRUE(output.error().starts_with("git commit failed: On branch main")) << output.error();
  EXPECT_NE(output.error().find("nothing to commit"), std::string::npos);
  // A failed commit leaves HEAD where it was.
  EXPECT_EQ(repo.head(), head);
}

TEST(GitCommitAll, SigningFailureIsRetriedUnsigned) {
  testing::GitSettings settings;
  test_support::GitRepo repo;
  repo.git({"config", "commit.gpgsign", "true"});
  // Signing goes to a program that does not exist, so the signed attempt fails.
  repo.git({"config", "gpg.program", (repo / "no-such-gpg").string()});
  repo.write("a.md", "a\n");

  auto output = git_commit_all(repo.root(), "Signed or not");
  ASSERT_TRUE(output) << output.error();
  EXPECT_NE(output->find("Signed or not"), std::string::npos);
  // The failed signed attempt left no commit behind.
  EXPECT_EQ(repo.git({"log", "--format=%s"}), "Signed or not\n") << "exactly one commit";
  // No gpgsig header: the commit that landed is unsigned.
  EXPECT_EQ(repo.git({"cat-file", "-p", "HEAD"}).find("gpgsig"), std::string::npos);
  // The unsigned retry switches signing off for itself only; the repository setting is untouched.
  EXPECT_EQ(repo.git({"config", "commit.gpgsign"}), "true\n") << "the user's setting stays";
}

// A git of the test that fails every commit with the given texts: the
// signed attempt with `first`, the one with signing switched off with
// `second`; everything else runs the real git.
class FailingCommits {
 public:
  FailingCommits(const std::string& first, const std::string& second) {
    std::string body = "case \"$*\" in\n";
    // The retry's pattern is listed first because its arguments also match the next pattern, which
    // would otherwise take it.
    body += "  *' -c commit.gpgsign=false commit --only '*) printf '%s\\n' '" + second + "' >&2; exit 1;;\n";
    body += "  *' commit --only '*) printf '%s\\n' '" + first + "' >&2; exit 1;;\n";
    // Every other call, such as staging before the commit, goes to the real git with all its
    // arguments.
    body += "esac\nexec '" + testing::real_git_program().string() + "' \"$@\"\n";
    settings_.use_program(test_support::write_script(folder_ / "git", body).string());
  }

 private:
  // Declared before settings_, so settings_ is destroyed first and the folder holding the script
  // after it.
  test_support::TempFolder folder_{"brelto-commit-git"};
  testing::GitSettings settings_;
};

TEST(GitCommitAll, FailuresAfterTheStage) {
  struct Case {
    std::string first;
    std::string second;
    std::string expected;
  };
  // A signing failure in the first attempt leads to a second, unsigned one whose failure ends the
  // error; any other first failure is reported at once.
  for (const Case& c : {
           Case{"error: gpg failed to sign the data", "fatal: still broken",
                "git commit signing failed; retried without signing but git commit still failed: fatal: still broken"},
           Case{"Cannot Run GPG: No such file", "fatal: still broken",
                "git commit signing failed; retried without signing but git commit still failed: fatal: still broken"},
           // Not about signing: no second attempt, the detail keeps git's case.
           Case{"fatal: Failed To Write Commit Object", "unused",
                "git commit failed: fatal: Failed To Write Commit Object"},
           Case{"fatal: hook said no", "unused", "git commit failed: fatal: hook said no"},
       }) {
    FailingCommits git(c.first, c.second);
    test_support::GitRepo repo;
    repo.write("a.md", "a\n");
    EXPECT_EQ(git_commit_all(repo.root(), "m").error(), c.expected) << c.first;
  }
}

TEST(GitCommitAll, SigningFailureMarkers) {
  struct Case {
    std::string detail;
    bool signing;
  };
  for (const Case& c : {
           // Matching ignores case ("GPG failed" counts); "failed to write commit object" counts
           // only with a signing hint after it, and "error: gpg" alone is no marker.
           Case{"error: cannot run gpg: No such file or directory", true},
           Case{"error: GPG failed to sign the data", true},
           Case{"error: Failed to sign the data", true},
           Case{"error: unsupported value for gpg.ssh.defaultKeyCommand", true},
           Case{"fatal: failed to write commit object (could not sign)", true},
           Case{"fatal: failed to write commit object after gpg", true},
           Case{"fatal: failed to write commit object", false},
           Case{"nothing to commit, working tree clean", false},
           Case{"error: gpg", false},
           Case{"", false},
       }) {
    EXPECT_EQ(is_commit_signing_failure(c.detail), c.signing) << c.detail;
  }
}

// Backdates the repository's `index.lock` by `age_seconds`.
void leave_index_lock(const test_support::GitRepo& repo, long age_seconds) {
  const fs::path lock = repo / ".git" / "index.lock";
  test_support::write_text_file(lock, "");
  const std::time_t then = std::time(nullptr) - age_seconds;
  // Access and modification time both get the backdated value.
  struct utimbuf times {then, then};
  ASSERT_EQ(::utime(lock.c_str(), &times), 0);
}

TEST(GitCommitAll, StaleIndexLockIsClearedAndALiveOneIsLeft) {
  testing::GitSettings settings;
  {
    test_support::GitRepo repo;
    repo.write("a.md", "a\n");
    // Eleven minutes old: cleared as stale, so the commit goes through.
    leave_index_lock(repo, 11 * 60);
    auto output = git_commit_all(repo.root(), "After a crash");
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(repo.git({"log", "--format=%s"}), "After a crash\n");
  }
  {
    test_support::GitRepo repo;
    repo.write("a.md", "a\n");
    // Two minutes old: left in place, so staging fails and the lock stays.
    leave_index_lock(repo, 2 * 60);
    auto output = git_commit_all(repo.root(), "Blocked");
    ASSERT_FALSE(output);
    EXPECT_TRUE(output.error().starts_with("git add failed: fatal: Unable to create")) << output.error();
    EXPECT_NE(output.error().find("index.lock"), std::string::npos);
    EXPECT_EQ(output.error().back(), '\n') << "git's error output is kept whole";
    EXPECT_TRUE(fs::exists(repo / ".git" / "index.lock"));
  }
}

TEST(GitCommitAll, WorkspaceFailures) {
  testing::GitSettings settings;
  test_support::TempFolder tmp{"brelto-commit-none"};
  {
    // Stops git's search above tmp, so the folder lies in no work tree.
    ScopedEnvVar ceiling("GIT_CEILING_DIRECTORIES", tmp.path().parent_path().string());
    EXPECT_EQ(git_commit_all(tmp.path(), "m").error(), "Vault is not inside a Git work tree");
  }
  // A folder that does not exist gets the code invalid_vault, not a git error.
  EXPECT_EQ(git_commit_all(tmp / "missing", "m").error(), "invalid_vault");
}

}  // namespace
}  // namespace brelto::git
