// The remote status of a vault against real remotes: counts on both sides
// with and without a fetch, repositories without remote or upstream, a
// detached HEAD, an upstream never fetched, a fetch that fails, and the
// guarded HTTP remote.

#include "git/git_remote_status.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "json/record.hpp"
#include "support/git_http_server.hpp"
#include "support/git_remote_repos.hpp"
#include "support/git_repo.hpp"
#include "support/git_wrapper.hpp"
#include "support/temp_folder.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;
using test_support::GitRemoteRepos;

// Builds the status of a branch tracking origin/main, with both hasRemote and hasUpstream true.
// Only the branch and the two counts vary.
GitRemoteStatus tracked_status(std::string branch, std::uint32_t ahead, std::uint32_t behind) {
  return GitRemoteStatus{std::move(branch), ahead, behind, true, true, "origin/main"};
}

// The output holds up to two tab-separated pieces: ahead first, then behind. Each piece is read on
// its own, so one that is not a plain number fitting 32 bits ("-1", "4294967296", "1 ") counts as
// 0 and leaves the other intact. A leading "+" is accepted, and a third piece is ignored.
TEST(ParseAheadBehind, Pieces) {
  struct Case {
    const char* output;
    AheadBehind counts;
  };
  const Case cases[] = {
      {"3\t0", {3, 0}},
      {"0\t7", {0, 7}},
      {"12", {12, 0}},  // a single number is ahead
      {"+4\t+5", {4, 5}},
      {"-1\t2", {0, 2}},  // each piece alone
      {"4294967295\t4294967296", {4294967295u, 0}},
      {"99999999999999999999999\t1", {0, 1}},
      {"\t5", {0, 5}},
      {"1 \t2", {0, 2}},
      {"1\t2\t3", {1, 2}},
      {"", {0, 0}},
      {"x\ty", {0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ahead_behind(c.output), c.counts) << c.output;
}

TEST(RemoteStatus, OutsideAnyWorkTreeIsEmpty) {
  test_support::TempFolder outside;
  // With the temporary folder's parent as a ceiling, git stops searching upward there. The folder
  // then counts as outside any work tree, even when the temp area lies inside a repository.
  test_support::ScopedEnvVar ceiling("GIT_CEILING_DIRECTORIES", outside.path().parent_path().string());
  for (bool fetch : {false, true}) {
    auto status = compute_remote_status(outside.path(), fetch);
    ASSERT_TRUE(status) << status.error();
    // With or without a fetch the answer is the default status. It serialises with an empty branch
    // and a null upstream.
    EXPECT_EQ(*status, GitRemoteStatus{});
    EXPECT_EQ(json::write_compact(*status),
              R"({"branch":"","ahead":0,"behind":0,"hasRemote":false,"hasUpstream":false,"upstream":null})");
  }
}

TEST(RemoteStatus, NoRemoteRunsNoFetch) {
  testing::GitWrapper wrapper;
  test_support::GitRepo repo;
  repo.commit_all("first");
  auto status = compute_remote_status(repo.root(), true);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, (GitRemoteStatus{"main", 0, 0, false, false, std::nullopt}));
  // The wrapper records every git run. With no remote, a requested fetch is skipped, while the
  // branch is still reported.
  for (const auto& run : wrapper.runs()) EXPECT_EQ(run.find("fetch"), std::string::npos) << run;
}

TEST(RemoteStatus, CountsBothSidesAndFetchesOnlyWhenAsked) {
  GitRemoteRepos repos;
  const auto vault = repos.clone().root();
  EXPECT_EQ(compute_remote_status(vault, false), Result<GitRemoteStatus>(tracked_status("main", 0, 0)));

  repos.clone_commit("a.md", "a\n");
  repos.clone_commit("b.md", "b\n");
  repos.seed_commit("c.md", "c\n");
  // The remote-tracking branch still stands where the clone left it.
  EXPECT_EQ(compute_remote_status(vault, false), Result<GitRemoteStatus>(tracked_status("main", 2, 0)));
  auto fetched = compute_remote_status(vault, true);
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_EQ(*fetched, tracked_status("main", 2, 1));
  EXPECT_EQ(json::write_compact(*fetched),
            R"({"branch":"main","ahead":2,"behind":1,"hasRemote":true,"hasUpstream":true,"upstream":"origin/main"})");
}

TEST(RemoteStatus, VaultInASubfolderCountsTheWholeRepository) {
  GitRemoteRepos repos;
  repos.seed_commit("elsewhere.md", "x\n");
  // A commit touching only elsewhere.md still counts as behind for a vault in the "notes"
  // subfolder, because the counts are per branch, not per folder.
  auto status = compute_remote_status(repos.clone() / "notes", true);
  EXPECT_EQ(status, Result<GitRemoteStatus>(tracked_status("main", 0, 1)));
}

TEST(RemoteStatus, BranchWithoutUpstreamAndDetachedHead) {
  GitRemoteRepos repos;
  const auto& clone = repos.clone();
  clone.git({"checkout", "-q", "-b", "feature"});
  // The new branch has no upstream config. hasRemote stays true because origin exists.
  EXPECT_EQ(compute_remote_status(clone.root(), false),
            Result<GitRemoteStatus>(GitRemoteStatus{"feature", 0, 0, true, false, std::nullopt}));
  clone.git({"checkout", "-q", "--detach"});
  auto detached = compute_remote_status(clone.root(), true);
  // A detached HEAD is reported under the literal branch text "Detached HEAD", and even with a
  // fetch requested its counts are zero.
  EXPECT_EQ(detached, Result<GitRemoteStatus>(GitRemoteStatus{"Detached HEAD", 0, 0, true, false, std::nullopt}));
}

TEST(RemoteStatus, UpstreamNeverFetchedCountsZero) {
  GitRemoteRepos repos;
  const auto& clone = repos.clone();
  clone.git({"checkout", "-q", "-b", "topic"});
  clone.commit_all("ahead of nothing");
  clone.git({"config", "branch.topic.remote", "origin"});
  clone.git({"config", "branch.topic.merge", "refs/heads/topic"});
  // The upstream is configured, but origin/topic was never fetched, so no tracking ref exists. The
  // counts are then zero rather than an error, and the upstream is still named.
  auto status = compute_remote_status(clone.root(), false);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, (GitRemoteStatus{"topic", 0, 0, true, true, "origin/topic"}));
}

TEST(RemoteStatus, FailedFetchStillAnswers) {
  GitRemoteRepos repos;
  const auto& clone = repos.clone();
  repos.clone_commit("a.md", "a\n");
  test_support::ClosedPort closed;
  clone.git({"remote", "set-url", "origin", closed.url("vault.git")});
  // The fetch cannot connect, and the status falls back on the existing tracking ref: one commit
  // ahead.
  EXPECT_EQ(compute_remote_status(clone.root(), true), Result<GitRemoteStatus>(tracked_status("main", 1, 0)));
}

TEST(RemoteStatus, StalledFetchEndsAtTheTimeLimit) {
  GitRemoteRepos repos;
  const auto& clone = repos.clone();
  repos.clone_commit("a.md", "a\n");
  test_support::SilentListener silent;
  clone.git({"remote", "set-url", "origin", silent.url("vault.git")});
  const auto started = std::chrono::steady_clock::now();
  // The third argument limits the fetch to two seconds. The twenty-second bound leaves room for
  // slow machines while still catching a fetch that ignored the limit.
  EXPECT_EQ(compute_remote_status(clone.root(), true, std::chrono::seconds(2)),
            Result<GitRemoteStatus>(tracked_status("main", 1, 0)));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(RemoteStatus, GuardedHttpRemote) {
  test_support::GitHttpServer server;
  server.create_bare_repository("vault.git");
  GitRemoteRepos repos(server.url_with_credentials("vault.git"));
  repos.seed_commit("new.md", "new\n");
  repos.seed_commit("newer.md", "newer\n");
  // Credentials sit in the URL, and after the fetch the two seeded commits show as 2 behind.
  EXPECT_EQ(compute_remote_status(repos.clone().root(), true), Result<GitRemoteStatus>(tracked_status("main", 0, 2)));

  // Refused credentials: the fetch fails quietly, the counts stand.
  repos.seed_commit("newest.md", "newest\n");
  repos.clone().git({"remote", "set-url", "origin", server.url_with_credentials("vault.git", "brelto-tester", "no")});
  // After the third seed commit, the wrong password makes the fetch fail, so the count stays at 2
  // behind rather than 3.
  EXPECT_EQ(compute_remote_status(repos.clone().root(), true), Result<GitRemoteStatus>(tracked_status("main", 0, 2)));
}

TEST(RemoteStatus, WhatGitPlacesInNoWorkTreeIsAnEmptyStatus) {
  test_support::TempFolder folder;
  // A folder that does not exist gives the empty status, not an error.
  EXPECT_EQ(compute_remote_status(folder / "missing", false), Result<GitRemoteStatus>(GitRemoteStatus{}));
  // git refuses a repository whose configuration it cannot read.
  GitRemoteRepos repos;
  repos.clone().write(".git/config", "[core\nbroken");
  EXPECT_EQ(compute_remote_status(repos.clone().root(), true), Result<GitRemoteStatus>(GitRemoteStatus{}));
}

}  // namespace
}  // namespace brelto::git
