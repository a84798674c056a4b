// Renames of notes found in a real git work tree: which renames count,
// how their paths come back, and when there is nothing to report.

#include "renames/git_renames.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/git_wrapper.hpp"
#include "support/scoped_env_var.hpp"

namespace brelto::renames {

void PrintTo(const DetectedRename& rename, std::ostream* out) {
  *out << "{" << rename.old_path << " -> " << rename.new_path << "}";
}

namespace {

namespace fs = std::filesystem;
using git::testing::GitSettings;
using git::testing::GitWrapper;
using Renames = std::vector<DetectedRename>;

// Text that git's rename detection pairs with itself (an empty file would
// not be paired).
std::string body(std::string_view name) {
  std::string text = "# " + std::string(name) + "\n";
  for (int i = 0; i < 20; ++i) text += "line " + std::to_string(i) + " of " + std::string(name) + "\n";
  return text;
}

Renames detect(const fs::path& vault) {
  auto found = detect_git_renames(vault);
  EXPECT_TRUE(found) << found.error();
  return found ? *found : Renames{};
}

TEST(GitRenames, AFolderOutsideAnyWorkTreeHasNoneAndRunsNoGit) {
  GitWrapper wrapper;
  test_support::TempFolder folder{"brelto-renames-plain"};
  test_support::write_text_file(folder / "a.md", "# A\n");
  EXPECT_EQ(detect(folder.path()), Renames{});
  EXPECT_EQ(wrapper.runs(), std::vector<std::string>{});
}

TEST(GitRenames, ARepositoryWithoutACommitHasNone) {
  GitSettings settings;
  test_support::GitRepo repo;
  repo.write("a.md", body("a"));
  repo.git({"add", "-A"});
  EXPECT_EQ(detect(repo.root()), Renames{});
}

TEST(GitRenames, AMissingVaultIsRefused) {
  GitSettings settings;
  test_support::TempFolder folder{"brelto-renames-missing"};
  auto found = detect_git_renames(folder / "nope");
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), "invalid_vault");
}

TEST(GitRenames, OnlyNoteRenamesInsideTheVaultFolderAreListed) {
  GitWrapper wrapper;
  test_support::GitRepo repo;
  for (const char* name : {"vault/a.md", "vault/deep/c.md", "vault/out.md", "vault/img.png", "vault/x.MD",
                           "elsewhere/in.md", "vault2/e.md", "vault/to-text.md"}) {
    repo.write(name, body(name));
  }
  repo.commit_all("first");
  fs::create_directories(repo / "vault/other");
  repo.git({"mv", "vault/a.md", "vault/b.md"});
  repo.git({"mv", "vault/deep/c.md", "vault/other/c2.md"});
  repo.git({"mv", "vault/out.md", "elsewhere/out.md"});
  repo.git({"mv", "elsewhere/in.md", "vault/in.md"});
  repo.git({"mv", "vault/img.png", "vault/img2.png"});
  repo.git({"mv", "vault/x.MD", "vault/y.MD"});
  repo.git({"mv", "vault2/e.md", "vault2/f.md"});
  repo.git({"mv", "vault/to-text.md", "vault/to-text.txt"});

  const Renames renames = detect(repo / "vault");
  EXPECT_EQ(renames, (Renames{{"a.md", "b.md"}, {"deep/c.md", "other/c2.md"}}));
  const std::vector<std::string> runs = wrapper.runs();
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.back(), "-C " + fs::canonical(repo.root()).string() +
                             " diff HEAD --name-status --diff-filter=R -M -- vault");
}

TEST(GitRenames, AVaultAtTheTopOfItsRepositoryListsEverything) {
  GitSettings settings;
  test_support::GitRepo repo;
  repo.write("a.md", body("a"));
  repo.write("sub/b.md", body("b"));
  repo.commit_all();
  repo.git({"mv", "a.md", "sub/a.md"});
  repo.git({"mv", "sub/b.md", "b.md"});
  // In git's order.
  EXPECT_EQ(detect(repo.root()), (Renames{{"sub/b.md", "b.md"}, {"a.md", "sub/a.md"}}));
}

// A rename made in the folder only is a deletion and an untracked file to
// git until both sides are staged; then it is a rename like any other.
TEST(GitRenames, ARenameOutsideGitIsSeenOnceStaged) {
  GitSettings settings;
  test_support::GitRepo repo;
  repo.write("vault/old.md", body("old"));
  repo.commit_all();
  fs::rename(repo / "vault/old.md", repo / "vault/new.md");
  repo.write("vault/untracked.md", body("untracked"));
  EXPECT_EQ(detect(repo / "vault"), Renames{});
  repo.git({"add", "-A"});
  EXPECT_EQ(detect(repo / "vault"), (Renames{{"old.md", "new.md"}}));
}

// Names with spaces and letters beyond ASCII come back as they are, and so
// do names git has to quote (a double quote, a backslash, a tab).
TEST(GitRenames, NamesComeBackByteForByte) {
  GitSettings settings;
  test_support::GitRepo repo;
  const std::vector<std::pair<std::string, std::string>> moves = {
      {"Ünïcode nöte.md", "日本語 ノート.md"},
      {"with space.md", "still with space.md"},
      {"say \"hi\".md", "say \"bye\".md"},
      {"back\\slash.md", "fore\\slash.md"},
      {"tab\there.md", "tab\tthere.md"},
  };
  for (const auto& [from, to] : moves) repo.write("my vault/" + from, body(from));
  repo.commit_all();
  for (const auto& [from, to] : moves) repo.git({"mv", "my vault/" + from, "my vault/" + to});

  Renames expected;
  for (const auto& [from, to] : moves) expected.push_back({from, to});
  Renames found = detect(repo / "my vault");
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.old_path < b.old_path; });
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.old_path < b.old_path; });
  EXPECT_EQ(found, expected);
}

// The vault's folder is asked for by its name: characters that would be a
// pattern to git do not widen the question.
TEST(GitRenames, AVaultFolderNamedLikeAPatternIsTakenByItsName) {
  GitSettings settings;
  test_support::GitRepo repo;
  repo.write("v[a]*/a.md", body("a"));
  repo.write("vx/b.md", body("b"));
  repo.commit_all();
  repo.git({"mv", "v[a]*/a.md", "v[a]*/a2.md"});
  repo.git({"mv", "vx/b.md", "v[a]*/b.md"});
  EXPECT_EQ(detect(repo / "v[a]*"), (Renames{{"a.md", "a2.md"}}));
}

}  // namespace
}  // namespace brelto::renames
