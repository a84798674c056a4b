// Which paths git ignores: when git is asked at all, what it is sent, how
// its answer is read, and every failure giving the empty set.

#include "vault/git_ignore/ignored_paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/git_wrapper.hpp"
#include "support/scoped_env_var.hpp"
#include "vault/git_ignore/git_path.hpp"

namespace brelto::vault {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using git::testing::GitWrapper;
using test_support::ScopedEnvVar;
using test_support::GitRepo;
using test_support::write_text_file;

// Builds an expected set from a brace list.
GitIgnoredSet set_of(std::initializer_list<std::string> paths) { return GitIgnoredSet(paths); }

TEST(GitIgnoredPaths, EmptyCandidateListRunsNothing) {
  GitWrapper git;
  GitRepo repo;
  repo.write(".gitignore", "*\n");
  // An empty list is answered before any git run, even with a rule that ignores everything.
  EXPECT_TRUE(git_ignored_paths(repo.root(), {}).empty());
  EXPECT_TRUE(git.runs().empty());
}

TEST(GitIgnoredPaths, NoGitignoreAnywhereMeansNoCheckIgnore) {
  GitWrapper git;
  GitRepo repo;
  repo.write("notes/a.md", "a");
  // No .gitignore exists in the repository, so check-ignore never runs.
  EXPECT_TRUE(git_ignored_paths(repo.root(), {"notes/a.md"}).empty());
  EXPECT_EQ(git.check_ignore_runs(), 0);

  test_support::TempFolder plain{"brelto-git-plain"};
  // The ceiling stops git from finding a repository above the temp folder, so this folder lies
  // outside any work tree.
  ScopedEnvVar ceiling("GIT_CEILING_DIRECTORIES", plain.path().parent_path().string());
  EXPECT_TRUE(git_ignored_paths(plain.path(), {"a.md"}).empty());
  EXPECT_EQ(git.check_ignore_runs(), 0);
}

// `.gitignore` files that cannot apply: a folder of that name, one inside
// `.git`, a link in a sub-folder, one above the work tree.
TEST(GitIgnoredPaths, GitignoresThatDoNotCount) {
  using Setup = void (*)(const GitRepo&, const fs::path& outside);
  // Each case places one .gitignore that must not count. The test then expects an empty answer and
  // no check-ignore run, even for sub/a.md.
  const std::pair<const char*, Setup> cases[] = {
      {"folder at the top", [](const GitRepo& r, const fs::path&) { fs::create_directories(r / ".gitignore"); }},
      {"folder below", [](const GitRepo& r, const fs::path&) { fs::create_directories(r / "sub" / ".gitignore"); }},
      {"inside .git", [](const GitRepo& r, const fs::path&) { r.write(".git/.gitignore", "*\n"); }},
      {"inside a nested .git",
       [](const GitRepo& r, const fs::path&) { r.write("sub/.git/info/.gitignore", "*\n"); }},
      {"link below",
       [](const GitRepo& r, const fs::path& outside) {
         // The sub-folder's .gitignore is a link to an outside file that ignores everything.
         write_text_file(outside / "ignore-all", "*\n");
         fs::create_directories(r / "sub");
         fs::create_symlink(outside / "ignore-all", r / "sub" / ".gitignore");
       }},
      {"above the work tree",
       [](const GitRepo& r, const fs::path&) { write_text_file(r / ".." / ".gitignore", "*\n"); }},
  };
  // Each case gets a new wrapper, folders and repository, so run counts and files do not carry
  // over.
  for (const auto& [name, setup] : cases) {
    GitWrapper git;
    test_support::TempFolder tmp{"brelto-git-nocount"};
    test_support::TempFolder outside{"brelto-git-outside"};
    GitRepo repo(tmp / "repo");
    setup(repo, outside.path());
    repo.write("sub/a.md", "a");
    EXPECT_TRUE(git_ignored_paths(repo.root(), {"sub/a.md", "a.md"}).empty()) << name;
    EXPECT_EQ(git.check_ignore_runs(), 0) << name;
  }
}

TEST(GitIgnoredPaths, GitignoreInASubFolderApplies) {
  GitWrapper git;
  GitRepo repo;
  repo.write("sub/deeper/.gitignore", "*.tmp\n");
  // Only the path under sub/deeper matches; the same name at the top is outside that folder's
  // rule.
  EXPECT_EQ(git_ignored_paths(repo.root(), {"sub/deeper/x.tmp", "x.tmp", "sub/deeper/x.md"}),
            set_of({"sub/deeper/x.tmp"}));
  EXPECT_EQ(git.check_ignore_runs(), 1);
}

TEST(GitIgnoredPaths, NestedGitignoresBothApply) {
  GitWrapper git;
  GitRepo repo;
  repo.write(".gitignore", "*.log\n");
  repo.write("docs/.gitignore", "drafts/\n");
  fs::create_directories(repo / "docs" / "drafts");
  // The docs rule covers the drafts folder and the file under it; docs/c.md matches neither rule.
  EXPECT_EQ(git_ignored_paths(repo.root(), {"a.log", "docs/b.log", "docs/drafts", "docs/drafts/c.md", "docs/c.md"}),
            set_of({"a.log", "docs/b.log", "docs/drafts", "docs/drafts/c.md"}));
  EXPECT_EQ(git.check_ignore_runs(), 1);
}

TEST(GitIgnoredPaths, GitignoreAboveTheVaultInsideTheWorkTree) {
  GitWrapper git;
  GitRepo repo;
  repo.write(".gitignore", "notes/private/\n*.secret.md\n");
  fs::create_directories(repo / "notes" / "private");
  const fs::path vault = repo / "notes";
  // Candidates and answers are relative to the vault, while the rules are written relative to the
  // repository top.
  EXPECT_EQ(git_ignored_paths(vault, {"a.secret.md", "private/b.md", "c.md"}),
            set_of({"a.secret.md", "private/b.md"}));
  EXPECT_EQ(git.check_ignore_runs(), 1);
}

TEST(GitIgnoredPaths, LinkedGitignoreCountsAtTheTopAndAbove) {
  for (const bool above : {false, true}) {
    GitWrapper git;
    test_support::TempFolder outside{"brelto-git-outside"};
    write_text_file(outside / "rules", "*.md\n");
    GitRepo repo;
    // The top .gitignore is a link to a file outside the repository. When above is true, the vault
    // is notes, so the link sits above it.
    fs::create_symlink(outside / "rules", repo / ".gitignore");
    const fs::path vault = above ? repo / "notes" : repo.root();
    fs::create_directories(vault);
    git_ignored_paths(vault, {"a.md"});
    // What git makes of a linked .gitignore is git's business; it is asked.
    EXPECT_EQ(git.check_ignore_runs(), 1) << above;
  }
}

TEST(GitIgnoredPaths, CandidatesAreNormalisedSortedAndSentOnce) {
  GitWrapper git;
  GitRepo repo;
  repo.write(".gitignore", "a/\n");
  // Backslashes become slashes, and ./ and outer slashes are stripped, so three spellings collapse
  // to a/b.md. The empty and ./ candidates vanish.
  git_ignored_paths(repo.root(), {"c.md", "a\\b.md", "./a/b.md", "/a/b.md/", "", "./", "B.md"});
  // Each path is sent once, NUL-terminated, in byte order, so B.md precedes a.md.
  EXPECT_EQ(git.check_ignore_input(), "B.md\0a/b.md\0c.md\0"s);
  ASSERT_EQ(git.check_ignore_runs(), 1);
  // The exact arguments: no index lookup, paths read from stdin, and NUL separation both ways.
  EXPECT_EQ(git.runs().back(), "check-ignore --no-index --stdin -z");
}

// Names git would quote on a line still match with NUL-separated paths.
TEST(GitIgnoredPaths, AwkwardNamesMatch) {
  GitWrapper git;
  GitRepo repo;
  repo.write(".gitignore", "*.ign\n");
  // The names cover a quote, a backslash, a newline, a tab, a non-ASCII name, a CR and a leading
  // space.
  const std::vector<std::string> odd = {"quo\"te.ign", "back\\slash/x.ign", "new\nline.ign", "tab\there.ign",
                                        "caf\xC3\xA9.ign",  "cr\rx.ign",         " lead space.ign"};
  std::vector<std::string> candidates = odd;
  candidates.push_back("keep.md");
  GitIgnoredSet expected;
  // Expected in normal form, so the backslash name is expected with a slash.
  for (const auto& name : odd) expected.insert(normalize_git_path(name));
  EXPECT_EQ(git_ignored_paths(repo.root(), candidates), expected);
}

TEST(GitIgnoredPaths, AnswerIsReadAsNulSeparatedGitPaths) {
  // The reply holds an empty path, a ./ prefix, a trailing slash and a backslash. The empty one is
  // dropped and the rest are normalised. Paths never asked about are still returned.
  GitWrapper git("  cat > \"$input\"; printf 'notes/x.md\\0build/\\0\\0./y.md\\0z\\\\w.md'; exit 0");
  test_support::TempFolder vault{"brelto-git-answer"};
  write_text_file(vault / ".gitignore", "");
  EXPECT_EQ(git_ignored_paths(vault.path(), {"notes/x.md"}), set_of({"notes/x.md", "build", "y.md", "z/w.md"}));
}

TEST(GitIgnoredPaths, ExitCodeOneIsSuccessOthersAreNothing) {
  struct Case {
    std::string exit;
    bool answered;
  };
  // check-ignore exits 1 when nothing matched, so 0 and 1 both keep the answer. Any other exit, or
  // a killed process, gives nothing.
  const Case cases[] = {{"exit 1", true}, {"exit 0", true}, {"exit 128", false}, {"exit 2", false},
                        {"kill -9 $$", false}};
  for (const auto& c : cases) {
    GitWrapper git("  cat > \"$input\"; printf 'a.md\\0'; " + c.exit);
    test_support::TempFolder vault{"brelto-git-exit"};
    write_text_file(vault / ".gitignore", "");
    EXPECT_EQ(git_ignored_paths(vault.path(), {"a.md"}).empty(), !c.answered) << c.exit;
    EXPECT_EQ(git.check_ignore_runs(), 1) << c.exit;
  }
}

TEST(GitIgnoredPaths, RealGitOutsideAWorkTreeFailsQuietly) {
  GitWrapper git;
  test_support::TempFolder vault{"brelto-git-norepo"};
  ScopedEnvVar ceiling("GIT_CEILING_DIRECTORIES", vault.path().parent_path().string());
  write_text_file(vault / ".gitignore", "*.md\n");
  EXPECT_TRUE(git_ignored_paths(vault.path(), {"a.md"}).empty());
  // git runs once and fails outside a work tree; the result is the empty set, not an error.
  EXPECT_EQ(git.check_ignore_runs(), 1);
}

TEST(GitIgnoredPaths, GitMissingIsNothing) {
  GitRepo repo;
  repo.write(".gitignore", "*.md\n");
  git::testing::GitSettings settings;  // plain `git`, looked up along PATH
  test_support::TempFolder empty{"brelto-git-nogit"};
  // PATH names an empty folder, so git cannot be started.
  ScopedEnvVar path("PATH", empty.path().string());
  EXPECT_TRUE(git_ignored_paths(repo.root(), {"a.md"}).empty());
}

// A child that stops reading: the write fails and its answer is not used.
TEST(GitIgnoredPaths, WriteErrorIsNothing) {
  // The script closes its stdin before replying, so writing the candidates fails.
  GitWrapper git("  exec <&-; printf 'a.md\\0'; exit 0");
  test_support::TempFolder vault{"brelto-git-write"};
  write_text_file(vault / ".gitignore", "");
  std::vector<std::string> candidates{"a.md"};
  // Enough candidates that the write outruns what the pipe can buffer and meets the closed stdin.
  for (int i = 0; i < 40000; ++i) candidates.push_back("folder/file-" + std::to_string(i) + ".md");
  EXPECT_TRUE(git_ignored_paths(vault.path(), candidates).empty());
  EXPECT_EQ(git.check_ignore_runs(), 1);
}

// Far more input and output than a pipe holds: written and read at once.
TEST(GitIgnoredPaths, LongListsDoNotDeadlock) {
  GitWrapper git;
  GitRepo repo;
  repo.write(".gitignore", "*.skip\n");
  std::vector<std::string> candidates;
  GitIgnoredSet expected;
  for (int i = 0; i < 30000; ++i) {
    // Odd indices end in .skip and are expected back, which makes the output large as well as the
    // input.
    std::string path = "some/folder/name-" + std::to_string(i) + (i % 2 ? ".skip" : ".md");
    if (i % 2) expected.insert(path);
    candidates.push_back(std::move(path));
  }
  EXPECT_EQ(git_ignored_paths(repo.root(), candidates), expected);
  EXPECT_EQ(git.check_ignore_runs(), 1);
}

}  // namespace
}  // namespace brelto::vault
