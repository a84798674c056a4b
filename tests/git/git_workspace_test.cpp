// The vault's paths as git pathspecs, the yes-or-no work-tree test, and a
// repository owned by another user, which git is left to refuse.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "git/git_runner.hpp"
#include "git/git_vault_location.hpp"
#include "support/git_wrapper.hpp"
#include "support/scoped_env_var.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;
using testing::GitSettings;
using test_support::ScopedEnvVar;
using test_support::TempFolder;

TEST(GitWorkspace, ToGitPathspec) {
  const GitVaultWorkspace notes{"/v", "/r", "notes"};
  const GitVaultWorkspace deep{"/v", "/r", "notes/work"};
  const GitVaultWorkspace top{"/v", "/v", ""};
  struct Case {
    const GitVaultWorkspace* workspace;
    fs::path path;
    std::string pathspec;
  };
  const Case cases[] = {
      {&notes, "daily/2024.md", "notes/daily/2024.md"},
      {&notes, "", "notes"},
      {&notes, ".", "notes"},
      {&top, "a.md", "a.md"},
      {&top, "", ""},
      {&deep, "a/../b.md", "notes/work/a/b.md"},
      {&deep, "/abs//x/./y/", "notes/work/abs/x/y"},
      // A backslash is part of a name on this system, not a separator.
      {&notes, "daily\\2024.md", "notes/daily\\2024.md"},
      {&top, "bad\xff.md", "bad\xEF\xBF\xBD.md"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_git_pathspec(*c.workspace, c.path), c.pathspec) << c.workspace->prefix << " " << c.path;
  }
}

TEST(GitWorkspace, InsideWorkTree) {
  GitSettings settings;
  test_support::GitRepo repo;
  fs::create_directories(repo / "notes" / "work");
  repo.write("note.md", "x");
  TempFolder outside{"brelto-git-outside"};
  ScopedEnvVar ceiling("GIT_CEILING_DIRECTORIES", outside.path().parent_path().string());
  struct Case {
    fs::path folder;
    bool inside;
  };
  const Case cases[] = {
      {repo.root(), true},
      {repo / "notes" / "work", true},
      {repo / ".git", false},  // git's own folder is no part of the work tree
      {repo / "note.md", false},
      {repo / "missing", false},
      {outside.path(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_inside_git_work_tree(c.folder), c.inside) << c.folder;

  TempFolder empty{"brelto-git-nopath"};
  ScopedEnvVar path("PATH", empty.path().string());
  EXPECT_FALSE(is_inside_git_work_tree(repo.root())) << "git cannot be started";
}

TEST(GitWorkspace, VaultAtTheTopAndTwoLevelsDown) {
  GitSettings settings;
  test_support::GitRepo repo;
  fs::create_directories(repo / "notes" / "work");
  auto top = resolve_git_vault_prefix(repo.root());
  ASSERT_TRUE(top && *top);
  EXPECT_EQ((*top)->prefix, "");
  EXPECT_EQ((*top)->top, fs::canonical(repo.root()));
  EXPECT_EQ(to_git_pathspec(**top, "a.md"), "a.md");

  auto deep = resolve_git_vault_prefix(repo / "notes" / "work");
  ASSERT_TRUE(deep && *deep);
  EXPECT_EQ((*deep)->prefix, "notes/work");
  EXPECT_EQ((*deep)->top, fs::canonical(repo.root()));

  // A file of the vault, named through the workspace, is the file git sees.
  repo.write("notes/work/a b.md", "x\n");
  repo.commit_all();
  auto listed = git_output((*deep)->top, {"ls-files", "-z", "--", to_git_pathspec(**deep, "a b.md")});
  ASSERT_TRUE(listed) << listed.error();
  const auto fields = git_stdout_fields(*listed);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(backslashes_to_slashes(**deep, fields[0]), "a b.md");
}

// A repository whose folder another user owns could make git start its
// programs (hooks, filters, diff drivers) as us. No run trusts it on its
// own; only the user's own configuration can.
TEST(GitWorkspace, RepositoryOwnedByAnotherUserIsRefusedByGit) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a repository to another user";
  GitSettings settings;
  ScopedEnvVar sudo("SUDO_UID", std::nullopt);  // git trusts the sudo caller's own files
  TempFolder tmp{"brelto-git-foreign"};
  const fs::path root = tmp / "repo";
  test_support::GitRepo repo(root);
  repo.write("a.md", "x\n");
  const fs::path marker = tmp / "hook-ran";
  test_support::write_script(root / ".git" / "hooks" / "pre-commit", "touch '" + marker.string() + "'\n");
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
  }
  ASSERT_EQ(::lchown(root.c_str(), 65534, 65534), 0);

  auto workspace = resolve_git_vault_prefix(root);
  ASSERT_TRUE(workspace) << workspace.error();
  EXPECT_FALSE(*workspace) << "no work tree we may use";
  EXPECT_FALSE(is_inside_git_work_tree(root));

  auto commit = run_git_checked(root, {"commit", "-q", "--allow-empty", "-m", "x"});
  ASSERT_FALSE(commit);
  EXPECT_NE(commit.error().find("dubious ownership"), std::string::npos) << commit.error();
  EXPECT_FALSE(fs::exists(marker)) << "the repository's hook ran";

  // Trusted by the user (through their configuration, here its environment
  // form): used as any other.
  ScopedEnvVar count("GIT_CONFIG_COUNT", "1");
  ScopedEnvVar key("GIT_CONFIG_KEY_0", "safe.directory");
  ScopedEnvVar value("GIT_CONFIG_VALUE_0", root.string());
  EXPECT_TRUE(is_inside_git_work_tree(root));
  auto trusted = resolve_git_vault_prefix(root);
  ASSERT_TRUE(trusted && *trusted);
  EXPECT_EQ((*trusted)->prefix, "");
}

}  // namespace
}  // namespace brelto::git
