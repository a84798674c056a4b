// Where a vault sits in its work tree, against real repositories, and the
// turn of git's paths into vault paths.

#include "git/git_vault_location.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/git_wrapper.hpp"
#include "support/scoped_env_var.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;
using testing::GitSettings;
using test_support::ScopedEnvVar;
using test_support::write_script;

TEST(GitVaultLocation, VaultAtTheTopOfItsRepository) {
  GitSettings settings;
  test_support::GitRepo repo;
  auto location = resolve_git_vault_prefix(repo.root());
  ASSERT_TRUE(location) << location.error();
  ASSERT_TRUE(*location);
  EXPECT_EQ((*location)->vault, repo.root());
  EXPECT_EQ((*location)->top, fs::canonical(repo.root()));
  EXPECT_EQ((*location)->prefix, "");
}

TEST(GitVaultLocation, VaultTwoLevelsDownReachedThroughALink) {
  GitSettings settings;
  test_support::GitRepo repo;
  fs::create_directories(repo / "notes" / "work");
  test_support::TempFolder elsewhere{"brelto-git-link"};
  fs::create_directory_symlink(repo / "notes" / "work", elsewhere / "vault");

  auto location = resolve_git_vault_prefix(elsewhere / "vault");
  ASSERT_TRUE(location) << location.error();
  ASSERT_TRUE(*location);
  EXPECT_EQ((*location)->vault, elsewhere / "vault") << "the vault keeps the caller's form";
  EXPECT_EQ((*location)->top, fs::canonical(repo.root()));
  EXPECT_EQ((*location)->prefix, "notes/work");
}

TEST(GitVaultLocation, FolderOutsideAnyWorkTreeIsNoLocation) {
  GitSettings settings;
  test_support::TempFolder tmp{"brelto-git-none"};
  auto location = [&] {
    ScopedEnvVar ceiling("GIT_CEILING_DIRECTORIES", tmp.path().parent_path().string());
    return resolve_git_vault_prefix(tmp.path());
  }();
  ASSERT_TRUE(location) << location.error();
  EXPECT_FALSE(*location);
}

TEST(GitVaultLocation, Failures) {
  test_support::GitRepo repo;
  repo.write("note.md", "x");
  {
    GitSettings settings;
    EXPECT_EQ(resolve_git_vault_prefix(repo / "note.md").error(), kInvalidVault);
    EXPECT_EQ(resolve_git_vault_prefix(repo / "missing").error(), kInvalidVault);
    EXPECT_EQ(resolve_git_vault_prefix(fs::path("/tmp/\xff")).error(), kInvalidVault);
  }
  {
    GitSettings settings;
    test_support::TempFolder empty{"brelto-git-nopath"};
    ScopedEnvVar path("PATH", empty.path().string());
    EXPECT_EQ(resolve_git_vault_prefix(repo.root()).error(), kProviderUnavailable);
  }
  {
    // A name that is not UTF-8 cannot be passed to git.
    GitSettings settings;
    fs::create_directories(repo / "bad\xff");
    EXPECT_EQ(resolve_git_vault_prefix(repo / "bad\xff").error(), kProviderUnavailable);
  }
}

// A stand-in git that answers rev-parse with a fixed text.
TEST(GitVaultLocation, PrefixAsGitPrintsIt) {
  test_support::TempFolder tmp{"brelto-git-prefix"};
  const fs::path vault = tmp / "a" / "b" / "c";
  fs::create_directories(vault);
  struct Case {
    std::string printed;
    std::string prefix;  // empty with `error` set means a failure
    std::string_view error;
    fs::path top;
  };
  const fs::path canonical = fs::canonical(vault);
  const Case cases[] = {
      {"b/c/\n", "b/c", {}, canonical.parent_path().parent_path()},
      {"b/c///\n", "b/c", {}, canonical.parent_path().parent_path()},
      {"  b\\c \n", "b/c", {}, canonical.parent_path().parent_path()},
      {"c\\\n", "", kInvalidGitPrefix, {}},
      {"\n", "", {}, canonical},
      {"/b/c\n", "", kInvalidGitPrefix, {}},
      {"b//c\n", "", kInvalidGitPrefix, {}},
      {"b/./c\n", "", kInvalidGitPrefix, {}},
      {"../c\n", "", kInvalidGitPrefix, {}},
      {"1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16/17/18/19/20/21/22/23/24/25/26/27/28/29/30\n", "",
       kInvalidGitPrefix, {}},
  };
  for (const auto& c : cases) {
    test_support::write_text_file(tmp / "answer.txt", c.printed);
    const auto program = write_script(tmp / "fake-git", "cat '" + (tmp / "answer.txt").string() + "'\n");
    GitSettings settings;
    settings.use_program(program.string());
    auto location = resolve_git_vault_prefix(vault);
    if (!c.error.empty()) {
      ASSERT_FALSE(location) << c.printed;
      EXPECT_EQ(location.error(), c.error) << c.printed;
      continue;
    }
    ASSERT_TRUE(location && *location) << c.printed;
    EXPECT_EQ((*location)->prefix, c.prefix) << c.printed;
    EXPECT_EQ((*location)->top, c.top) << c.printed;
  }
}

// The check that spares the git run: any `.git` entry in the folder or
// above it, or an environment that moves git, sends the question to git;
// without them git is not run at all, even when it would answer otherwise.
TEST(GitVaultLocation, NoDotGitAnywhereAboveMeansNoWorkTreeWithoutRunningGit) {
  test_support::TempFolder tmp{"brelto-git-cheap"};
  const fs::path vault = tmp / "a" / "vault";
  fs::create_directories(vault);
  test_support::write_text_file(tmp / "answer.txt", "vault/\n");
  const auto program = write_script(tmp / "fake-git", "echo run >> '" + (tmp / "runs").string() + "'; cat '" +
                                                          (tmp / "answer.txt").string() + "'\n");
  GitSettings settings;
  settings.use_program(program.string());
  struct Case {
    std::string dot_git;   // a `.git` file made below tmp, if any
    std::string variable;  // set in the environment, if any
    bool asks_git;
  };
  const Case cases[] = {
      {"", "", false},
      {"a/.git", "", true},
      {"a/vault/.git", "", true},
      {"", "GIT_DIR", true},
      {"", "GIT_WORK_TREE", true},
      {"", "GIT_CEILING_DIRECTORIES", true},
  };
  for (const Case& c : cases) {
    fs::remove_all(tmp / "a" / ".git");
    fs::remove_all(vault / ".git");
    fs::remove(tmp / "runs");
    if (!c.dot_git.empty()) test_support::write_text_file(tmp / c.dot_git, "gitdir: elsewhere\n");
    std::optional<ScopedEnvVar> moved;
    if (!c.variable.empty()) moved.emplace(c.variable, (tmp / "nowhere").string());
    EXPECT_EQ(may_lie_in_work_tree(vault), c.asks_git) << c.dot_git << c.variable;
    auto location = find_git_vault_location(vault);
    ASSERT_TRUE(location) << location.error();
    EXPECT_EQ(location->has_value(), c.asks_git) << c.dot_git << c.variable;
    EXPECT_EQ(fs::exists(tmp / "runs"), c.asks_git) << c.dot_git << c.variable;
  }
  EXPECT_EQ(find_git_vault_location(tmp / "missing").error(), kInvalidVault);
}

TEST(GitVaultLocation, NonZeroExitIsNoLocation) {
  test_support::TempFolder tmp{"brelto-git-exit"};
  const auto program = write_script(tmp / "fake-git", "echo sub/; exit 128\n");
  GitSettings settings;
  settings.use_program(program.string());
  auto location = resolve_git_vault_prefix(tmp.path());
  ASSERT_TRUE(location);
  EXPECT_FALSE(*location);
}

TEST(GitVaultLocation, BackslashesToSlashes) {
  const GitVaultLocation notes{"/v", "/r", "notes"};
  const GitVaultLocation top{"/v", "/v", ""};
  struct Case {
    const GitVaultLocation* location;
    std::string path;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {&notes, "notes/a.md", "a.md"},
      {&notes, "notes\\b\\c.md", "b/c.md"},
      {&notes, "notes/", ""},
      {&notes, "notes", std::nullopt},
      {&notes, "notesx/a.md", std::nullopt},
      {&notes, "Notes/a.md", std::nullopt},
      {&notes, "other/notes/a.md", std::nullopt},
      {&top, "a\\b.md", "a/b.md"},
      {&top, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(backslashes_to_slashes(*c.location, c.path), c.expected) << c.location->prefix << " " << c.path;
    EXPECT_EQ(git_path_to_vault_relative(*c.location, c.path), c.expected);
  }
}

}  // namespace
}  // namespace brelto::git
