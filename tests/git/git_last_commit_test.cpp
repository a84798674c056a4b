// The last commit of a vault against real repositories: an empty one, a
// vault in a subfolder, commit links from the `origin` remote, failures.

#include "git/git_last_commit.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/git_wrapper.hpp"
#include "support/scoped_env_var.hpp"
#include "support/temp_folder.hpp"

namespace brelto::git {
namespace {

std::string short_hash_of(const test_support::GitRepo& repo, const std::string& commit) {
  std::string text = repo.git({"rev-parse", "--short", commit});
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(LastCommitInfo, EmptyRepositoryAnswersNothing) {
  testing::GitSettings settings;
  test_support::GitRepo repo;
  auto info = read_last_commit_info(repo.root());
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(*info, std::nullopt);
}

TEST(LastCommitInfo, TheLastCommitThatTouchedTheVaultFolder) {
  testing::GitSettings settings;
  test_support::GitRepo repo;
  repo.write("notes/a.md", "a\n");
  const std::string inside = repo.commit_all("inside");
  repo.write("elsewhere/b.md", "b\n");
  const std::string outside = repo.commit_all("outside");
  repo.write("notesX/c.md", "c\n");
  repo.commit_all("sibling folder");

  auto info = read_last_commit_info(repo / "notes");
  ASSERT_TRUE(info) << info.error();
  ASSERT_TRUE(*info);
  EXPECT_EQ((*info)->short_hash, short_hash_of(repo, inside));
  EXPECT_EQ((*info)->commit_url, std::nullopt) << "no origin";

  auto top = read_last_commit_info(repo.root());
  ASSERT_TRUE(top) << top.error();
  ASSERT_TRUE(*top);
  EXPECT_NE((*top)->short_hash, short_hash_of(repo, outside));
  EXPECT_EQ((*top)->short_hash, short_hash_of(repo, repo.head()));

  std::filesystem::create_directories(repo / "untouched");
  auto none = read_last_commit_info(repo / "untouched");
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, std::nullopt);
}

TEST(LastCommitInfo, AVaultFolderNameIsNoPattern) {
  testing::GitSettings settings;
  test_support::GitRepo repo;
  repo.write("a*/x.md", "x\n");
  const std::string own = repo.commit_all("own");
  repo.write("ab/y.md", "y\n");
  repo.commit_all("a folder the name would match as a pattern");
  auto info = read_last_commit_info(repo / "a*");
  ASSERT_TRUE(info && *info);
  EXPECT_EQ((*info)->short_hash, short_hash_of(repo, own));
}

TEST(LastCommitInfo, CommitLinkOnlyForAGitHubOrigin) {
  testing::GitSettings settings;
  test_support::GitRepo repo;
  repo.write("a.md", "a\n");
  const std::string head = repo.commit_all("first");

  repo.git({"remote", "add", "upstream", "git@github.com:team/notes.git"});
  auto info = read_last_commit_info(repo.root());
  ASSERT_TRUE(info && *info);
  EXPECT_EQ((*info)->commit_url, std::nullopt) << "a GitHub remote not named origin";

  repo.git({"remote", "add", "origin", "git@github.com:team/notes.git"});
  info = read_last_commit_info(repo.root());
  ASSERT_TRUE(info && *info);
  EXPECT_EQ(**info, (LastCommitInfo{short_hash_of(repo, head), "https://github.com/team/notes/commit/" + head}));

  repo.git({"remote", "set-url", "origin", "https://gitlab.example.org/team/notes.git"});
  info = read_last_commit_info(repo.root());
  ASSERT_TRUE(info && *info);
  EXPECT_EQ((*info)->commit_url, std::nullopt);
  EXPECT_EQ(github_commit_url(repo.root(), head), std::nullopt);
}

TEST(LastCommitInfo, Failures) {
  testing::GitSettings settings;
  test_support::GitRepo repo;
  repo.write("a.md", "a\n");
  repo.commit_all("first");
  EXPECT_EQ(read_last_commit_info(repo / "missing").error(), "invalid_vault");
  test_support::TempFolder plain{"brelto-last-commit-none"};
  {
    test_support::ScopedEnvVar ceiling("GIT_CEILING_DIRECTORIES", plain.path().parent_path().string());
    EXPECT_EQ(read_last_commit_info(plain.path()).error(), "Not a git repository");
  }
  test_support::TempFolder folder{"brelto-last-commit-git"};
  const std::string real = testing::real_git_program().string();
  testing::GitSettings failing;
  failing.use_program(test_support::write_script(folder / "git-broken",
                                                 "case \"$*\" in *' log '*) printf ' fatal: broken \\n' >&2; exit "
                                                 "128;; esac\nexec '" + real + "' \"$@\"\n")
                          .string());
  EXPECT_EQ(read_last_commit_info(repo.root()).error(), "git log failed:  fatal: broken \n");
  // Output that is not "<hash>|<short hash>" gives nothing.
  failing.use_program(test_support::write_script(folder / "git-odd",
                                                 "case \"$*\" in *' log '*) printf 'no bar here\\n'; exit 0;; "
                                                 "esac\nexec '" + real + "' \"$@\"\n")
                          .string());
  auto odd = read_last_commit_info(repo.root());
  ASSERT_TRUE(odd) << odd.error();
  EXPECT_EQ(*odd, std::nullopt);
}

}  // namespace
}  // namespace brelto::git
