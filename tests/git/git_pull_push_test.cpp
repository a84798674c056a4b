// Pull and push against real remotes: a bare repository of the temp folder
// and the HTTP test server (with the right credentials, refused ones, and
// a port nobody listens on). Every outcome the page can be told, the
// files a pull changed (also for a vault below the top of its
// repository) and the marks it leaves for the vault's caches.

#include "git/git_pull.hpp"
#include "git/git_push.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "support/git_http_server.hpp"
#include "support/git_remote_repos.hpp"
#include "support/git_repo.hpp"
#include "support/git_wrapper.hpp"
#include "support/temp_folder.hpp"
#include "support/vault_marks.hpp"
#include "text/unicode.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;
using Files = std::vector<std::string>;
using test_support::expected_marks;
using test_support::GitRemoteRepos;
using test_support::take_vault_marks;
using test_support::VaultMarks;

constexpr const char* kDetachedText =
    "This vault is in detached HEAD. Check out a branch and configure its upstream before syncing in brelto.";

GitPullResult pull_result(std::string status, std::string message, Files updated = {}, Files conflicts = {}) {
  return GitPullResult{std::move(status), std::move(message), std::move(updated), std::move(conflicts)};
}

bool pull_push_holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---- pull -------------------------------------------------------------

TEST(DiffstatPaths, SummaryLinesOnly) {
  const std::string output =
      "Updating 1a2b3c4..5d6e7f8\n"
      "Fast-forward\n"
      " notes/a.md   | 2 +-\n"
      " notes/b c.md |  1 +\r\n"
      " .../deep/file.md | 3 ++-\n"
      " old.md => new.md | 0\n"
      " | 4 ++++\n"
      " pic.png | Bin 0 -> 10 bytes\n"
      " 4 files changed, 6 insertions(+), 1 deletion(-)\n"
      " create mode 100644 notes/b c.md\n"
      "weird|a|b";
  EXPECT_EQ(diffstat_paths(output), (Files{"notes/a.md", "notes/b c.md", ".../deep/file.md", "old.md => new.md",
                                           "pic.png", "weird"}));
  EXPECT_TRUE(diffstat_paths("").empty());
  EXPECT_TRUE(diffstat_paths("Already up to date.").empty());
}

TEST(ClassifyPullResult, SucceededPulls) {
  const GitVaultLocation top{"/v", "/v", ""};
  const GitVaultLocation below{"/r/notes", "/r", "notes"};
  struct Case {
    const GitVaultLocation* location;
    const char* stdout_text;
    GitPullResult result;
  };
  const Case cases[] = {
      {&top, "Already up to date.", pull_result("up_to_date", "Already up to date")},
      {&top, "Already up-to-date.", pull_result("up_to_date", "Already up to date")},
      {&below, "Already up to date.", pull_result("up_to_date", "Parent repository: Already up to date")},
      {&top, "already up to date", pull_result("updated", "0 vault file(s) updated")},  // the test is exact
      {&top, "Fast-forward\n notes/a.md | 1 +\n notes/b.md | 1 +\n 2 files changed",
       pull_result("updated", "2 vault file(s) updated", {"notes/a.md", "notes/b.md"})},
      {&below, "Fast-forward\n notes/a.md | 1 +\n other.md | 1 +\n notes\\b.md | 1 +\n notesx/c.md | 1 +",
       pull_result("updated", "Parent repository: 2 vault file(s) updated", {"a.md", "b.md"})},
      {&below, "Merge made by the 'ort' strategy.",
       pull_result("updated", "Parent repository: 0 vault file(s) updated")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_pull_result("/nowhere", *c.location, PullOutcome{c.stdout_text, "", true}), c.result)
        << c.stdout_text;
  }
}

TEST(ClassifyPullResult, FailedPullWithoutConflicts) {
  test_support::GitRepo repo;
  const GitVaultLocation location{repo.root(), repo.root(), ""};
  EXPECT_EQ(classify_pull_result(repo.root(), location, PullOutcome{"out", "fatal: refused", false}),
            pull_result("error", "fatal: refused"));
  EXPECT_EQ(classify_pull_result(repo.root(), location, PullOutcome{"only out", "", false}),
            pull_result("error", "only out"));
  EXPECT_EQ(classify_pull_result(repo.root(), location, PullOutcome{"", "", false}), pull_result("error", ""));
  // A conflict lookup that fails is not reported.
  test_support::TempFolder gone;
  EXPECT_EQ(classify_pull_result(gone / "x", location, PullOutcome{"", "e", false}), pull_result("error", "e"));
}

TEST(RunVaultPull, NothingToPullFrom) {
  test_support::TempFolder outside;
  test_support::ScopedEnvVar ceiling("GIT_CEILING_DIRECTORIES", outside.path().parent_path().string());
  EXPECT_EQ(run_vault_pull(outside.path()), Result<GitPullResult>(pull_result("no_remote", "No remote configured")));
  test_support::GitRepo repo;
  repo.commit_all("first");
  EXPECT_EQ(run_vault_pull(repo.root()), Result<GitPullResult>(pull_result("no_remote", "No remote configured")));
}

TEST(RunVaultPull, WithoutUpstreamNothingIsPulled) {
  GitRemoteRepos repos;
  repos.seed_commit("base.md", "remote\n");
  const auto& clone = repos.clone();
  clone.git({"checkout", "-q", "-b", "feature"});
  EXPECT_EQ(run_vault_pull(clone.root()),
            Result<GitPullResult>(pull_result(
                "error", "No upstream branch configured for 'feature'. Set a tracking branch with external Git "
                         "tooling, then sync again in brelto.")));
  clone.git({"checkout", "-q", "--detach", "main"});
  EXPECT_EQ(run_vault_pull(clone.root()), Result<GitPullResult>(pull_result("error", kDetachedText)));
  EXPECT_EQ(test_support::read_text_file(clone / "base.md"), "base\n");
}

TEST(RunVaultPull, UpToDateThenUpdatedWithMarks) {
  GitRemoteRepos repos;
  const fs::path vault = repos.clone().root();
  EXPECT_EQ(run_vault_pull(vault), Result<GitPullResult>(pull_result("up_to_date", "Already up to date")));
  EXPECT_EQ(take_vault_marks(vault), VaultMarks{}) << "nothing changed";

  repos.seed().write("notes/a.md", "a\n");
  repos.seed().write("notes/base.md", "changed\n");
  repos.seed_commit("notes/Sub/B.md", "b\n");
  auto pulled = run_vault_pull(vault);
  ASSERT_TRUE(pulled) << pulled.error();
  EXPECT_EQ(*pulled, pull_result("updated", "3 vault file(s) updated",
                                 {"notes/Sub/B.md", "notes/a.md", "notes/base.md"}));
  EXPECT_EQ(json::write_compact(*pulled),
            R"j({"status":"updated","message":"3 vault file(s) updated","updatedFiles":["notes/Sub/B.md",)j"
            R"("notes/a.md","notes/base.md"],"conflictFiles":[]})");
  EXPECT_EQ(test_support::read_text_file(repos.clone() / "notes/base.md"), "changed\n");
  EXPECT_EQ(take_vault_marks(vault),
            expected_marks({vault / "notes/Sub/B.md", vault / "notes/a.md", vault / "notes/base.md"},
                           {"notes/sub/b.md", "notes/a.md", "notes/base.md"}));
}

TEST(RunVaultPull, VaultBelowTheTopListsOnlyItsFiles) {
  GitRemoteRepos repos;
  const fs::path vault = repos.clone() / "notes";
  EXPECT_EQ(run_vault_pull(vault),
            Result<GitPullResult>(pull_result("up_to_date", "Parent repository: Already up to date")));

  repos.seed().write("outside.md", "x\n");
  repos.seed().write("notes/a.md", "a\n");
  repos.seed_commit("notes/b.md", "b\n");
  (void)take_vault_marks(vault);
  EXPECT_EQ(run_vault_pull(vault),
            Result<GitPullResult>(
                pull_result("updated", "Parent repository: 2 vault file(s) updated", {"a.md", "b.md"})));
  EXPECT_TRUE(fs::exists(repos.clone() / "outside.md")) << "the whole repository was pulled";
  EXPECT_EQ(take_vault_marks(vault), expected_marks({vault / "a.md", vault / "b.md"}, {"a.md", "b.md"}));
}

TEST(RunVaultPull, MergeOfDivergedHistories) {
  GitRemoteRepos repos;
  repos.clone_commit("local.md", "local\n");
  repos.seed_commit("remote.md", "remote\n");
  auto pulled = run_vault_pull(repos.clone().root());
  ASSERT_TRUE(pulled) << pulled.error();
  EXPECT_EQ(*pulled, pull_result("updated", "1 vault file(s) updated", {"remote.md"}));
  EXPECT_EQ(repos.clone().git({"rev-list", "--count", "HEAD"}), "4\n") << "a merge commit";
}

TEST(RunVaultPull, ConflictListsTheUnmergedFiles) {
  GitRemoteRepos repos;
  const fs::path vault = repos.clone() / "notes";
  repos.clone_commit("notes/base.md", "local\n");
  repos.clone_commit("base.md", "local\n");
  repos.seed().write("notes/base.md", "remote\n");
  repos.seed().write("notes/clean.md", "clean\n");
  repos.seed_commit("base.md", "remote\n");
  (void)take_vault_marks(vault);

  auto pulled = run_vault_pull(vault);
  ASSERT_TRUE(pulled) << pulled.error();
  // No "Parent repository: " here, and only the vault's file.
  EXPECT_EQ(*pulled, pull_result("conflict", "Merge conflict in 1 file(s)", {}, {"base.md"}));
  EXPECT_TRUE(pull_push_holds(test_support::read_text_file(vault / "base.md"), "<<<<<<<"));
  EXPECT_EQ(take_vault_marks(vault), expected_marks({vault / "base.md", vault / "clean.md"}, {"base.md", "clean.md"}))
      << "the markers and the merged file are on disk";
}

TEST(RunVaultPull, FailedPullIsGitsText) {
  GitRemoteRepos repos;
  repos.seed_commit("base.md", "remote\n");
  repos.clone().write("base.md", "uncommitted\n");
  auto pulled = run_vault_pull(repos.clone().root());
  ASSERT_TRUE(pulled) << pulled.error();
  EXPECT_EQ(pulled->status, "error");
  EXPECT_TRUE(pull_push_holds(pulled->message, "would be overwritten by merge")) << pulled->message;
  EXPECT_EQ(pulled->message, std::string(text::trim_white_space(pulled->message)));
  EXPECT_EQ(test_support::read_text_file(repos.clone() / "base.md"), "uncommitted\n");
}

TEST(RunVaultPull, PullsWithTheTrackedRemoteAndBranch) {
  testing::GitWrapper wrapper;
  GitRemoteRepos repos;
  const auto& clone = repos.clone();
  clone.git({"checkout", "-q", "-b", "work"});
  clone.git({"config", "branch.work.remote", "origin"});
  clone.git({"config", "branch.work.merge", "refs/heads/main"});
  repos.seed_commit("new.md", "new\n");
  EXPECT_EQ(run_vault_pull(clone.root()), Result<GitPullResult>(pull_result("updated", "1 vault file(s) updated",
                                                                            {"new.md"})));
  bool pulled = false;
  for (const auto& run : wrapper.runs()) pulled = pulled || pull_push_holds(run, " pull --no-rebase origin main");
  EXPECT_TRUE(pulled);
}

TEST(RunVaultPull, OverHttp) {
  test_support::GitHttpServer server;
  server.create_bare_repository("vault.git");
  GitRemoteRepos repos(server.url_with_credentials("vault.git"));
  repos.seed_commit("notes/new.md", "new\n");
  EXPECT_EQ(run_vault_pull(repos.clone().root()),
            Result<GitPullResult>(pull_result("updated", "1 vault file(s) updated", {"notes/new.md"})));

  repos.seed_commit("notes/next.md", "next\n");
  struct Case {
    const char* what;
    std::string url;
    const char* error;
  };
  test_support::ClosedPort closed;
  for (const Case& c : {Case{"wrong password", server.url_with_credentials("vault.git", "brelto-tester", "nope"),
                             "Authentication failed"},
                        Case{"no credentials", server.url("vault.git", true), "could not read Username"},
                        Case{"closed port", closed.url("vault.git"), "Failed to connect"}}) {
    repos.clone().git({"remote", "set-url", "origin", c.url});
    auto pulled = run_vault_pull(repos.clone().root());
    ASSERT_TRUE(pulled) << pulled.error();
    EXPECT_EQ(pulled->status, "error") << c.what;
    EXPECT_TRUE(pull_push_holds(pulled->message, c.error)) << c.what << ": " << pulled->message;
  }
  EXPECT_FALSE(fs::exists(repos.clone() / "notes/next.md"));
}

// ---- push -------------------------------------------------------------

TEST(PushFailureDetail, HintLines) {
  struct Case {
    const char* text;
    const char* detail;
  };
  const Case cases[] = {
      {"error: boom\nhint: first hint  \nhint: second", "first hint"},
      {"error: boom\r\n   hint:\tindented\r\n", "indented"},
      {"  error: boom  \n", "error: boom"},
      {"error: boom\nhint:   \nhint: later", "error: boom\nhint:   \nhint: later"},  // an empty first hint
      {"error: Hint: not one\nHINT: nor this", "error: Hint: not one\nHINT: nor this"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(push_failure_detail(c.text), c.detail) << c.text;
}

TEST(ClassifyPushError, MarkersInOrder) {
  const GitPushResult rejected{"rejected", "Push rejected: remote has new commits. Pull first, then push."};
  const GitPushResult auth{"auth_error", "Push failed: authentication error. Check your credentials."};
  const GitPushResult network{"network_error", "Push failed: network error. Check your connection and try again."};
  const GitPushResult no_remote{"no_remote", "No remote configured"};
  struct Case {
    const char* text;
    GitPushResult result;
  };
  const Case cases[] = {
      {" ! [rejected]        main -> main (fetch first)", rejected},
      {"Updates were rejected because the tip is behind (NON-FAST-FORWARD)", rejected},
      {"hint: FETCH FIRST", rejected},
      {"error: failed to push some refs to 'x'", {"error", "Push failed: error: failed to push some refs to 'x'"}},
      {"error: failed to push some refs to 'x'\nUPDATES WERE REJECTED", rejected},
      {"fatal: Authentication failed for 'http://x/'", auth},
      {"fatal: could not read Username for 'http://x': terminal prompts disabled", auth},
      {"git@host: Permission denied (publickey).", auth},
      {"The requested URL returned error: 403", auth},
      {"object 1403ab missing", auth},  // any 403 at all
      {"fatal: unable to access 'http://x/': Could not resolve host: x", network},
      {"Failed to connect to 127.0.0.1 port 9: Connection refused", network},
      {"ssh: connect to host x port 22: Network is unreachable", network},
      {"operation timed out", network},
      {"fatal: unable to access 'x': Authentication failed", auth},  // authentication before network
      {"fatal: No configured push destination.", no_remote},
      {"fatal: 'origin' does not appear to be a git repository", no_remote},
      {"fatal: no such remote 'x'", no_remote},
      {"fatal: The current branch has no upstream branch.", no_remote},
      {"remote: ÜBER-quota\nhint: Ask an admin", {"error", "Push failed: Ask an admin"}},
      {"", {"error", "Push failed: "}},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_push_error(c.text), c.result) << c.text;
  EXPECT_EQ(new_push_result(PushFailureKind::NetworkError, "m"), (GitPushResult{"network_error", "m"}));
}

TEST(RunVaultPush, NothingToPushTo) {
  test_support::TempFolder outside;
  test_support::ScopedEnvVar ceiling("GIT_CEILING_DIRECTORIES", outside.path().parent_path().string());
  const GitPushResult no_remote{"no_remote", "No remote configured"};
  EXPECT_EQ(run_vault_push(outside.path()), Result<GitPushResult>(no_remote));
  test_support::GitRepo repo;
  repo.commit_all("first");
  EXPECT_EQ(run_vault_push(repo.root()), Result<GitPushResult>(no_remote));
}

TEST(RunVaultPush, WithoutUpstreamNothingIsPushed) {
  testing::GitWrapper wrapper;
  GitRemoteRepos repos;
  const auto& clone = repos.clone();
  clone.git({"checkout", "-q", "-b", "feature"});
  clone.commit_all("feature work");
  EXPECT_EQ(run_vault_push(clone.root()),
            Result<GitPushResult>(GitPushResult{
                "error", "No upstream branch configured for 'feature'. Set a tracking branch with external Git "
                         "tooling, then sync again in brelto."}));
  clone.git({"checkout", "-q", "--detach"});
  EXPECT_EQ(run_vault_push(clone.root()), Result<GitPushResult>(GitPushResult{"error", kDetachedText}));
  for (const auto& run : wrapper.runs()) EXPECT_FALSE(pull_push_holds(run, "push")) << run;
}

TEST(RunVaultPush, PushesHeadToTheTrackedBranch) {
  testing::GitWrapper wrapper;
  GitRemoteRepos repos;
  const auto& clone = repos.clone();
  clone.git({"checkout", "-q", "-b", "work"});
  clone.git({"config", "branch.work.remote", "origin"});
  clone.git({"config", "branch.work.merge", "refs/heads/main"});
  const std::string head = repos.clone_commit("a.md", "a\n");
  EXPECT_EQ(run_vault_push(clone.root()), Result<GitPushResult>(GitPushResult{"ok", "Pushed to remote"}));
  EXPECT_EQ(test_support::run_git(repos.url(), {"rev-parse", "main"}).stdout_text, head + "\n");
  EXPECT_FALSE(test_support::run_git(repos.url(), {"rev-parse", "--verify", "-q", "work"}).status.success())
      << "the local branch name goes nowhere";
  bool pushed = false;
  for (const auto& run : wrapper.runs()) pushed = pushed || run.ends_with(" push origin HEAD:refs/heads/main");
  EXPECT_TRUE(pushed);
}

TEST(RunVaultPush, VaultBelowTheTopAndRejection) {
  GitRemoteRepos repos;
  const fs::path vault = repos.clone() / "notes";
  repos.clone_commit("notes/a.md", "a\n");
  EXPECT_EQ(run_vault_push(vault), Result<GitPushResult>(GitPushResult{"ok", "Parent repository: Pushed to remote"}));

  repos.seed().git({"pull", "-q", repos.url(), "main"});
  repos.seed_commit("b.md", "b\n");
  const std::string local = repos.clone_commit("notes/c.md", "c\n");
  EXPECT_EQ(run_vault_push(vault),
            Result<GitPushResult>(
                GitPushResult{"rejected", "Push rejected: remote has new commits. Pull first, then push."}));
  EXPECT_NE(test_support::run_git(repos.url(), {"rev-parse", "main"}).stdout_text, local + "\n");
}

TEST(RunVaultPush, MissingRemoteRepository) {
  GitRemoteRepos repos;
  repos.clone().git({"remote", "set-url", "origin", (repos.folder() / "gone.git").string()});
  repos.clone_commit("a.md", "a\n");
  EXPECT_EQ(run_vault_push(repos.clone().root()),
            Result<GitPushResult>(GitPushResult{"no_remote", "No remote configured"}));
}

// A stalled server (or a credential program nobody answers) must not hold
// the worker: pull and push end at their time limit.
TEST(RunVaultPullPush, StalledRemoteEndsAtTheTimeLimit) {
  GitRemoteRepos repos;
  const auto& clone = repos.clone();
  repos.clone_commit("a.md", "a\n");
  test_support::SilentListener silent;
  clone.git({"remote", "set-url", "origin", silent.url("vault.git")});

  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run_vault_pull(clone.root(), std::chrono::seconds(2)),
            Result<GitPullResult>(pull_result("error", "git pull timed out after 2 seconds")));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));

  started = std::chrono::steady_clock::now();
  EXPECT_EQ(run_vault_push(clone.root(), std::chrono::seconds(2)),
            Result<GitPushResult>(
                GitPushResult{"network_error", "Push failed: network error. Check your connection and try again."}));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(RunVaultPush, OverHttp) {
  test_support::GitHttpServer server;
  const fs::path bare = server.create_bare_repository("vault.git");
  GitRemoteRepos repos(server.url_with_credentials("vault.git"));
  const std::string head = repos.clone_commit("a.md", "a\n");
  EXPECT_EQ(run_vault_push(repos.clone().root()), Result<GitPushResult>(GitPushResult{"ok", "Pushed to remote"}));
  EXPECT_EQ(test_support::run_git(bare, {"rev-parse", "main"}).stdout_text, head + "\n");

  repos.clone_commit("b.md", "b\n");
  const GitPushResult auth{"auth_error", "Push failed: authentication error. Check your credentials."};
  const GitPushResult network{"network_error", "Push failed: network error. Check your connection and try again."};
  test_support::ClosedPort closed;
  struct Case {
    const char* what;
    std::string url;
    GitPushResult result;
  };
  for (const Case& c : {Case{"wrong password", server.url_with_credentials("vault.git", "brelto-tester", "x"), auth},
                        Case{"no credentials", server.url("vault.git", true), auth},
                        Case{"closed port", closed.url("vault.git"), network}}) {
    repos.clone().git({"remote", "set-url", "origin", c.url});
    EXPECT_EQ(run_vault_push(repos.clone().root()), Result<GitPushResult>(c.result)) << c.what;
  }
  EXPECT_EQ(test_support::run_git(bare, {"rev-parse", "main"}).stdout_text, head + "\n");
}

TEST(RunVaultPush, GuardedRemoteWithACredentialHelper) {
  test_support::IsolatedGitConfig config;
  test_support::GitHttpServer server;
  const fs::path bare = server.create_bare_repository("vault.git");
  GitRemoteRepos repos(server.url_with_credentials("vault.git"));
  // The remote's URL holds no password: it comes from the user's own
  // configuration, through a helper that answers with a stored one.
  const fs::path store = config.home() / "credentials";
  test_support::write_text_file(store, "http://brelto-tester:correct-horse-42@127.0.0.1:" +
                                           std::to_string(server.port()) + "\n");
  config.set("credential.helper", "store --file=" + store.string());
  repos.clone().git({"remote", "set-url", "origin", server.url("vault.git", true)});
  const std::string head = repos.clone_commit("a.md", "a\n");
  EXPECT_EQ(run_vault_push(repos.clone().root()), Result<GitPushResult>(GitPushResult{"ok", "Pushed to remote"}));
  EXPECT_EQ(test_support::run_git(bare, {"rev-parse", "main"}).stdout_text, head + "\n");
}

}  // namespace
}  // namespace brelto::git
