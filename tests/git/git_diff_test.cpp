// The three diffs against real repositories: what git prints, the new-file
// diffs built here, paths with spaces and non-ASCII letters, and no
// repository-configured program ever run.

#include "git/git_diff.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/git_wrapper.hpp"
#include "support/scoped_env_var.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnvVar;

TEST(GitDiff, CommitHashRule) {
  for (const std::string& hash :
       std::vector<std::string>{"abcd", "ABCDEF0123", std::string(40, 'f'), std::string(64, '0')}) {
    EXPECT_TRUE(is_valid_commit_hash(hash)) << hash;
  }
  for (const std::string& hash : std::vector<std::string>{"", "abc", std::string(65, 'a'), "abcg", "-abc", "HEAD",
                                                         "abcd^", "abc\xc3\xa9", "ab cd", "abcd:a.md"}) {
    EXPECT_FALSE(is_valid_commit_hash(hash)) << hash;
  }
}

TEST(GitDiff, NewFileDiffText) {
  EXPECT_EQ(untracked_file_diff("n/a b.md", "x\ny\n"),
            "diff --git a/n/a b.md b/n/a b.md\nnew file\n--- /dev/null\n+++ b/n/a b.md\n@@ -0,0 +1,2 @@\n+x\n+y");
  EXPECT_EQ(untracked_file_diff("e.md", ""),
            "diff --git a/e.md b/e.md\nnew file\n--- /dev/null\n+++ b/e.md\n@@ -0,0 +1,0 @@\n");
  EXPECT_EQ(untracked_file_diff("c.md", "x\r\n\r\ny\r"),
            "diff --git a/c.md b/c.md\nnew file\n--- /dev/null\n+++ b/c.md\n@@ -0,0 +1,3 @@\n+x\n+\n+y\r");
}

TEST(GitDiff, InvalidHashIsRefusedBeforeAnyGitRuns) {
  testing::GitWrapper git;
  test_support::GitRepo repo;
  EXPECT_EQ(commit_diff(repo.root(), "abc").error(), "Invalid commit hash");
  EXPECT_EQ(file_diff_at_commit(repo.root(), repo / "a.md", "--output=x").error(), "Invalid commit hash");
  EXPECT_TRUE(git.runs().empty());
}

class GitDiffRepo : public ::testing::Test {
 protected:
  testing::GitSettings settings_;
  test_support::GitRepo repo_;
};

TEST_F(GitDiffRepo, CommitDiff) {
  repo_.write("my notes/café.md", "one\n");
  repo_.commit_all("first");
  repo_.write("my notes/café.md", "two\n");
  const std::string second = repo_.commit_all("second");

  auto diff = commit_diff(repo_.root(), second);
  ASSERT_TRUE(diff) << diff.error();
  EXPECT_TRUE(diff->starts_with("diff --git a/my notes/café.md b/my notes/café.md\n")) << *diff;
  EXPECT_NE(diff->find("\n-one\n+two\n"), std::string::npos) << *diff;
  EXPECT_EQ(diff->find("second"), std::string::npos) << "the empty format leaves only the patch";

  auto unknown = commit_diff(repo_.root(), "deadbeef");
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().starts_with("fatal: ")) << unknown.error();
  EXPECT_NE(unknown.error().back(), '\n') << "git's error output is trimmed";
}

TEST_F(GitDiffRepo, FileDiffAtCommit) {
  repo_.write("a b.md", "one\n");
  const std::string first = repo_.commit_all("first");
  repo_.write("a b.md", "two\n");
  const std::string second = repo_.commit_all("second");
  repo_.write("later.md", "later\n");
  const std::string third = repo_.commit_all("third");

  auto changed = file_diff_at_commit(repo_.root(), repo_ / "a b.md", second);
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_TRUE(changed->starts_with("diff --git a/a b.md b/a b.md\n")) << *changed;
  EXPECT_NE(changed->find("\n-one\n+two\n"), std::string::npos) << *changed;

  // The root commit has no parent; the third left the file alone: both
  // show the whole file as that commit holds it.
  const std::string new_file =
      "diff --git a/a b.md b/a b.md\nnew file\n--- /dev/null\n+++ b/a b.md\n@@ -0,0 +1,1 @@\n";
  EXPECT_EQ(file_diff_at_commit(repo_.root(), repo_ / "a b.md", first), new_file + "+one");
  EXPECT_EQ(file_diff_at_commit(repo_.root(), repo_ / "a b.md", third.substr(0, 7)), new_file + "+two");
  // A file the commit does not hold.
  EXPECT_EQ(file_diff_at_commit(repo_.root(), repo_ / "later.md", first), "");
}

TEST_F(GitDiffRepo, WorkingTreeFileDiff) {
  repo_.write("both.md", "one\n");
  repo_.write("staged.md", "one\n");
  repo_.write("clean.md", "one\n");
  repo_.write(".gitignore", "ignored.md\n");
  repo_.commit_all("first");
  repo_.write("staged.md", "staged\n");
  repo_.git({"add", "staged.md"});
  repo_.write("both.md", "staged\n");
  repo_.git({"add", "both.md"});
  repo_.write("both.md", "worktree\n");
  repo_.write("new dir/ünïcode.md", "x\ny\n");
  repo_.write("empty.md", "");
  repo_.write("ignored.md", "secret\n");
  repo_.write("binary.md", std::string("a\xff\xfe\n", 4));

  auto staged = working_tree_file_diff(repo_.root(), repo_ / "staged.md");
  ASSERT_TRUE(staged) << staged.error();
  EXPECT_NE(staged->find("\n-one\n+staged\n"), std::string::npos) << *staged;
  auto both = working_tree_file_diff(repo_.root(), repo_ / "both.md");
  ASSERT_TRUE(both) << both.error();
  EXPECT_NE(both->find("\n-staged\n+worktree\n"), std::string::npos) << "only the working tree's change: " << *both;

  EXPECT_EQ(working_tree_file_diff(repo_.root(), repo_ / "new dir" / "ünïcode.md"),
            "diff --git a/new dir/ünïcode.md b/new dir/ünïcode.md\nnew file\n--- /dev/null\n+++ b/new dir/ünïcode.md\n"
            "@@ -0,0 +1,2 @@\n+x\n+y");
  EXPECT_EQ(working_tree_file_diff(repo_.root(), repo_ / "empty.md"),
            "diff --git a/empty.md b/empty.md\nnew file\n--- /dev/null\n+++ b/empty.md\n@@ -0,0 +1,0 @@\n");
  EXPECT_EQ(working_tree_file_diff(repo_.root(), repo_ / "clean.md"), "");
  EXPECT_EQ(working_tree_file_diff(repo_.root(), repo_ / "ignored.md"), "");
  auto binary = working_tree_file_diff(repo_.root(), repo_ / "binary.md");
  ASSERT_FALSE(binary);
  EXPECT_TRUE(binary.error().starts_with("Failed to read file: ")) << binary.error();
}

TEST_F(GitDiffRepo, NameLikeAPatternIsOnlyThatFile) {
  repo_.write("a*.md", "star\n");
  repo_.commit_all("first");
  const std::string first = repo_.git({"rev-parse", "HEAD"}).substr(0, 40);
  repo_.write("ab.md", "other\n");
  repo_.commit_all("second");
  const std::string second = repo_.git({"rev-parse", "HEAD"}).substr(0, 40);
  repo_.write("ac.md", "untracked\n");
  repo_.write("ab.md", "changed\n");

  EXPECT_EQ(working_tree_file_diff(repo_.root(), repo_ / "a*.md"), std::string()) << "the file itself is clean";
  auto at_second = file_diff_at_commit(repo_.root(), repo_ / "a*.md", second);
  ASSERT_TRUE(at_second) << at_second.error();
  EXPECT_EQ(at_second->find("ab.md"), std::string::npos) << *at_second;
  auto at_first = file_diff_at_commit(repo_.root(), repo_ / "a*.md", first);
  ASSERT_TRUE(at_first) << at_first.error();
  EXPECT_NE(at_first->find("+star"), std::string::npos) << *at_first;
}

TEST_F(GitDiffRepo, UntrackedLinkShowsItsTargetNotTheFileOutside) {
  test_support::TempFolder outside{"brelto-diff-outside"};
  repo_.write("a.md", "a\n");
  repo_.commit_all("first");
  std::ofstream(outside / "secret.txt") << "secret\n";
  fs::create_symlink(outside / "secret.txt", repo_ / "link.md");

  auto diff = working_tree_file_diff(repo_.root(), repo_ / "link.md");
  ASSERT_TRUE(diff) << diff.error();
  EXPECT_EQ(diff->find("secret\n"), std::string::npos) << *diff;
  EXPECT_NE(diff->find("+" + (outside / "secret.txt").string()), std::string::npos) << *diff;
}

TEST_F(GitDiffRepo, VaultInASubfolderKeepsThePrefixInTheHeaders) {
  repo_.write("notes/daily/today.md", "one\n");
  repo_.commit_all("first");
  repo_.write("notes/daily/today.md", "two\n");
  repo_.write("notes/fresh.md", "f\n");

  auto tracked = working_tree_file_diff(repo_ / "notes", repo_ / "notes" / "daily" / "today.md");
  ASSERT_TRUE(tracked) << tracked.error();
  EXPECT_TRUE(tracked->starts_with("diff --git a/notes/daily/today.md b/notes/daily/today.md\n")) << *tracked;
  auto fresh = working_tree_file_diff(repo_ / "notes", repo_ / "notes" / "fresh.md");
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_TRUE(fresh->starts_with("diff --git a/notes/fresh.md b/notes/fresh.md\n")) << *fresh;
  const std::string first = repo_.head();
  auto at_commit = file_diff_at_commit(repo_ / "notes", repo_ / "notes" / "daily" / "today.md", first);
  ASSERT_TRUE(at_commit) << at_commit.error();
  EXPECT_TRUE(at_commit->starts_with("diff --git a/notes/daily/today.md b/notes/daily/today.md\n")) << *at_commit;
}

TEST_F(GitDiffRepo, NoConfiguredDiffProgramOrTextConversionRuns) {
  test_support::TempFolder scripts{"brelto-diff-scripts"};
  const fs::path marker = scripts / "ran";
  const fs::path program = test_support::write_script(scripts / "touch-marker", "touch '" + marker.string() + "'\n");
  repo_.git({"config", "diff.external", program.string()});
  repo_.git({"config", "diff.conv.textconv", program.string()});
  repo_.write(".gitattributes", "*.md diff=conv\n");
  repo_.write("a.md", "one\n");
  const std::string first = repo_.commit_all("first");
  repo_.write("a.md", "two\n");
  const std::string second = repo_.commit_all("second");
  repo_.write("a.md", "three\n");

  // The set-up does run the program for a plain git diff.
  repo_.git({"diff", "--", "a.md"});
  ASSERT_TRUE(fs::exists(marker));
  fs::remove(marker);

  auto working = working_tree_file_diff(repo_.root(), repo_ / "a.md");
  ASSERT_TRUE(working) << working.error();
  EXPECT_NE(working->find("\n-two\n+three\n"), std::string::npos) << *working;
  repo_.git({"add", "a.md"});
  auto cached = working_tree_file_diff(repo_.root(), repo_ / "a.md");
  ASSERT_TRUE(cached) << cached.error();
  EXPECT_NE(cached->find("\n-two\n+three\n"), std::string::npos) << *cached;
  auto at_commit = file_diff_at_commit(repo_.root(), repo_ / "a.md", second);
  ASSERT_TRUE(at_commit) << at_commit.error();
  EXPECT_NE(at_commit->find("\n-one\n+two\n"), std::string::npos) << *at_commit;
  EXPECT_EQ(file_diff_at_commit(repo_.root(), repo_ / "a.md", first),
            "diff --git a/a.md b/a.md\nnew file\n--- /dev/null\n+++ b/a.md\n@@ -0,0 +1,1 @@\n+one");
  auto whole = commit_diff(repo_.root(), second);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_NE(whole->find("\n-one\n+two\n"), std::string::npos) << *whole;
  EXPECT_FALSE(fs::exists(marker));
}

TEST(GitDiff, Failures) {
  testing::GitSettings settings;
  test_support::GitRepo repo;
  repo.write("a.md", "a\n");
  const std::string head = repo.commit_all("first");
  const fs::path outside = repo.root().parent_path() / "x.md";
  const std::string not_inside = "File " + outside.string() + " is not inside vault " + repo.root().string();
  EXPECT_EQ(file_diff_at_commit(repo.root(), outside, head).error(), not_inside);
  EXPECT_EQ(working_tree_file_diff(repo.root(), outside).error(), not_inside);

  test_support::TempFolder plain{"brelto-diff-none"};
  ScopedEnvVar ceiling("GIT_CEILING_DIRECTORIES", plain.path().parent_path().string());
  EXPECT_EQ(commit_diff(plain.path(), head).error(), "Vault is not inside a Git work tree");
  EXPECT_EQ(working_tree_file_diff(plain.path(), plain / "a.md").error(), "Vault is not inside a Git work tree");
  EXPECT_EQ(commit_diff(plain / "missing", head).error(), "invalid_vault");
}

}  // namespace
}  // namespace brelto::git
