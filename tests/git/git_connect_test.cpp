// Connecting a vault's repository to a remote with the real git: the URL
// check, the six outcomes over local bare repositories and the smart-HTTP
// server, and the remote removed again whenever the connection is refused
// or fails after it was written.

#include "git/git_connect.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "git/git_remote_url.hpp"
#include "support/git_http_server.hpp"
#include "support/git_wrapper.hpp"
#include "support/scoped_env_var.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;
using test_support::GitRepo;
using test_support::ScopedEnvVar;

TEST(RepositoryUrl, AcceptsTheFourFormsTrimmed) {
  const std::vector<std::pair<std::string, std::string>> accepted = {
      {"https://github.com/owner/repo.git", "https://github.com/owner/repo.git"},
      {"  https://example.org/a  \n", "https://example.org/a"},
      {"\u3000http://host:8080/x\u00a0", "http://host:8080/x"},
      {"HTTPS://Example.ORG/Repo", "HTTPS://Example.ORG/Repo"},
      {"Ssh://git@host/path", "Ssh://git@host/path"},
      {"ssh://git@host:2222/owner/repo.git", "ssh://git@host:2222/owner/repo.git"},
      // A user name alone is no secret (and some hosts put one in the URLs they hand out).
      {"https://org@dev.example.com/org/_git/repo", "https://org@dev.example.com/org/_git/repo"},
      {"git@github.com:owner/repo.git", "git@github.com:owner/repo.git"},
      {"git@a@b:p", "git@a@b:p"},
  };
  for (const auto& [url, expected] : accepted) {
    EXPECT_EQ(validate_repository_url(url), Result<std::string>(expected)) << url;
  }
}

TEST(RepositoryUrl, RefusesEverythingElseWithItsMessage) {
  const std::string empty(kEmptyRepositoryUrlMessage);
  const std::string dash(kRepositoryUrlDashMessage);
  const std::string form(kRepositoryUrlFormMessage);
  const std::string password(kRepositoryUrlPasswordMessage);
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"", empty},
      {" \t\n\u2003", empty},
      {"-uhttps://x/y", dash},
      {"  --upload-pack=evil", dash},
      {"https://host", form},        // no "/" after the host
      {"https://host/", form},       // empty path
      {"https:///path", form},       // empty host
      {"https://user@/path", form},  // empty host after the "@"
      {"https://:80/path", form},    // empty host before the port
      {"https://-host/path", form},
      {"https://u@-host/path", form},
      {"https://host/a b", form},
      {"https://host/a\tb", form},
      {"https://host/a\x7f", form},
      {"https://host/a\u0085b", form},  // C1 control (and white space)
      {"https://host/a\u009bb", form},  // C1 control
      {"https://host/a\u200ab", form},  // hair space
      {"ftp://host/path", form},
      {"file:///tmp/repo", form},
      {"/tmp/repo.git", form},
      {"host:path", form},
      {"git@host:", form},
      {"git@:path", form},
      {"git@host", form},
      {"git@-host:path", form},
      {"Git@host:path", form},
      {"GIT@host:path", form},
      {"alice@host:path", form},
      {"https://host/\xff", form},
      // A password would be stored in .git/config in plain text.
      {"https://user:secret@host/repo.git", password},
      {"http://:token@host/repo", password},
      {"ssh://git:pw@host/repo", password},
      {" HTTPS://a:b@c:1/d ", password},
  };
  for (const auto& [url, message] : refused) {
    EXPECT_EQ(validate_repository_url(url), Result<std::string>(fail(message))) << url;
  }
}

TEST(RepositoryUrl, PasswordIsFoundOnlyInTheAuthority) {
  EXPECT_TRUE(repository_url_has_password("https://u:p@host/x"));
  EXPECT_TRUE(repository_url_has_password("HTTP://u:p@host"));
  EXPECT_FALSE(repository_url_has_password("https://u@host/x:y@z"));
  EXPECT_FALSE(repository_url_has_password("https://host:443/x"));
  EXPECT_FALSE(repository_url_has_password("git@host:owner/repo"));
  EXPECT_FALSE(repository_url_has_password("/tmp/a:b@c"));
}

TEST(RemoteConnectError, MarkersDecideInTheirOrder) {
  const std::string auth =
      "Could not connect to that remote because git reported an authentication error. Check your credentials and try "
      "again.";
  const std::string network = "Could not reach that remote. Check your connection and repository URL, then try again.";
  const std::vector<std::pair<std::string, GitRemoteConnectResult>> cases = {
      {"fatal: Authentication failed for 'https://h/r'", {"auth_error", auth}},
      {"FATAL: AUTHENTICATION FAILED", {"auth_error", auth}},
      {"fatal: could not read Username for 'http://h': terminal prompts disabled", {"auth_error", auth}},
      {"The requested URL returned error: 403", {"auth_error", auth}},
      {"remote: Repository not found.\nfatal: unable to access 'x'", {"auth_error", auth}},
      {"ssh: connect: Permission denied (publickey)", {"auth_error", auth}},
      {"fatal: unable to access 'https://h/': Could not resolve host: h", {"network_error", network}},
      {"Could Not Resolve Host: x", {"network_error", network}},
      {"Failed to connect to 127.0.0.1 port 9: Couldn't connect to server", {"network_error", network}},
      {"git fetch timed out after 2 seconds", {"network_error", network}},
      {"fatal: 'x' does not appear to be a git repository\nfatal: Could not read from remote repository.",
       {"error", "Could not connect that remote: 'x' does not appear to be a git repository"}},
      {"fatal:   something odd  ", {"error", "Could not connect that remote: something odd"}},
      {"fatal:fatal: twice", {"error", "Could not connect that remote: twice"}},
      {"\r\n  \r\nfirst line\r\nsecond", {"error", "Could not connect that remote: first line"}},
      {"", {"error", "Could not connect that remote: git reported an unknown error"}},
      {"  \n \n", {"error", "Could not connect that remote: git reported an unknown error"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(classify_remote_connect_error(text), expected) << text;
}

class GitConnect : public ::testing::Test {
 protected:
  GitConnect() {
    vault_.write("note.md", "# Note\n");
    vault_head_ = vault_.commit_all("first");
  }

  fs::path bare(const std::string& name) {
    const fs::path path = tmp_ / name;
    test_support::run_git(tmp_.path(), {"init", "-q", "--bare", "-b", "main", path.string()});
    return path;
  }
  static std::string ref_in(const fs::path& repository, const std::string& ref) {
    auto out = test_support::run_git(repository, {"rev-parse", "--verify", "-q", ref});
    std::string text = out.stdout_text;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  static std::string config_in(const fs::path& repository, const std::string& key) {
    return test_support::run_git(repository, {"config", "--get-all", key}).stdout_text;
  }
  // Every remote key and the branch's upstream, as git lists them.
  static std::string remote_config(const fs::path& repository) {
    return test_support::run_git(repository, {"config", "--get-regexp", "^(remote\\.|branch\\.main\\.)"}).stdout_text;
  }
  void expect_connected_to(const std::string& url, const std::string& upstream_branch = "main") {
    EXPECT_EQ(config_in(vault_.root(), "remote.origin.url"), url + "\n");
    EXPECT_EQ(config_in(vault_.root(), "remote.origin.fetch"), std::string(kConnectFetchRefspec) + "\n");
    EXPECT_EQ(config_in(vault_.root(), "branch.main.remote"), "origin\n");
    EXPECT_EQ(config_in(vault_.root(), "branch.main.merge"), "refs/heads/" + upstream_branch + "\n");
  }
  void expect_no_remote_left() {
    EXPECT_EQ(remote_config(vault_.root()), "");
    EXPECT_EQ(test_support::run_git(vault_.root(), {"for-each-ref", "refs/remotes"}).stdout_text, "");
  }

  ScopedEnvVar ceiling_{"GIT_CEILING_DIRECTORIES", fs::temp_directory_path().string()};
  testing::GitSettings settings_;
  test_support::TempFolder tmp_{"brelto-connect"};
  GitRepo vault_{tmp_ / "vault"};
  std::string vault_head_;
};

const std::string kConnectFirstMessage =
    "Remote connected. brelto pushed your local commits and is now tracking origin/main.";
const std::string kConnectSecondMessage = "Remote connected. This vault now tracks origin/main.";

TEST_F(GitConnect, EmptyRemoteGetsTheBranchPushedAndTracked) {
  const fs::path remote = bare("empty.git");
  const auto result = connect_git_remote(vault_.root(), "  " + remote.string() + "\t");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, (GitRemoteConnectResult{"connected", kConnectFirstMessage}));
  expect_connected_to(remote.string());
  EXPECT_EQ(ref_in(remote, "refs/heads/main"), vault_head_);
  EXPECT_EQ(ref_in(vault_.root(), "refs/remotes/origin/main"), vault_head_);
}

TEST_F(GitConnect, RemoteWhoseOnlyBranchIsHeadCountsAsEmpty) {
  const fs::path remote = bare("head-only.git");
  vault_.git({"push", "-q", remote.string(), "HEAD:refs/heads/HEAD"});
  const auto result = connect_git_remote(vault_.root(), remote.string());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, (GitRemoteConnectResult{"connected", kConnectFirstMessage}));
  EXPECT_EQ(ref_in(remote, "refs/heads/main"), vault_head_);
}

TEST_F(GitConnect, RemoteBranchBehindOrEqualIsPushedWithTheSecondMessage) {
  for (const bool behind : {true, false}) {
    SCOPED_TRACE(behind ? "behind" : "equal");
    const fs::path remote = bare(behind ? "behind.git" : "equal.git");
    vault_.git({"push", "-q", remote.string(), "HEAD:refs/heads/main"});
    const std::string before = vault_.head();
    if (behind) {
      vault_.write("more.md", "more\n");
      vault_.commit_all("second");
    }
    const auto result = connect_git_remote(vault_.root(), remote.string());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, (GitRemoteConnectResult{"connected", kConnectSecondMessage}));
    expect_connected_to(remote.string());
    EXPECT_EQ(ref_in(remote, "refs/heads/main"), vault_.head());
    if (behind) {
      EXPECT_NE(vault_.head(), before);
    }
    // The next round starts without a remote.
    ASSERT_TRUE(git_remove_remote(vault_.root()));
  }
}

TEST_F(GitConnect, RefusedHistoriesLeaveNoRemoteAndPushNothing) {
  // Another branch only.
  const fs::path other_branch = bare("other-branch.git");
  vault_.git({"push", "-q", other_branch.string(), "HEAD:refs/heads/develop"});
  // The same branch with a history of its own.
  const fs::path unrelated = bare("unrelated.git");
  GitRepo stranger{tmp_ / "stranger"};
  stranger.write("x.md", "x\n");
  const std::string stranger_head = stranger.commit_all("stranger");
  stranger.git({"push", "-q", unrelated.string(), "HEAD:refs/heads/main"});
  // The same branch, further on than the vault.
  const fs::path ahead = bare("ahead.git");
  GitRepo peer{tmp_ / "peer"};
  peer.git({"pull", "-q", vault_.root().string(), "main"});
  peer.write("later.md", "later\n");
  const std::string peer_head = peer.commit_all("later");
  peer.git({"push", "-q", ahead.string(), "HEAD:refs/heads/main"});

  struct Case {
    fs::path remote;
    std::string message;
    std::string remote_main;  // what the remote's main must still be
  };
  const std::vector<Case> cases = {
      {other_branch,
       "This repository already has git branches, but not 'main'. Use an empty repository or one created from this "
       "vault.",
       ""},
      {unrelated, "This repository has unrelated history. Use an empty repository or one created from this vault.",
       stranger_head},
      {ahead,
       "This repository already has commits on 'main' that are not in this vault. brelto will not connect it "
       "automatically.",
       peer_head},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remote.string());
    const auto result = connect_git_remote(vault_.root(), c.remote.string());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, (GitRemoteConnectResult{"incompatible_history", c.message}));
    expect_no_remote_left();
    EXPECT_EQ(ref_in(c.remote, "refs/heads/main"), c.remote_main);
  }
  EXPECT_EQ(vault_.head(), vault_head_);
}

TEST_F(GitConnect, AnyRemoteAtAllIsAlreadyConfiguredAndNothingChanges) {
  for (const std::string name : {"origin", "backup"}) {
    SCOPED_TRACE(name);
    vault_.git({"remote", "add", name, (tmp_ / "somewhere.git").string()});
    const std::string before = test_support::read_text_file(vault_ / ".git" / "config");
    const auto result = connect_git_remote(vault_.root(), bare(name + ".git").string());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, (GitRemoteConnectResult{"already_configured", "This vault already has a remote configured."}));
    EXPECT_EQ(test_support::read_text_file(vault_ / ".git" / "config"), before);
    vault_.git({"remote", "remove", name});
  }
}

TEST_F(GitConnect, AnswersWithoutWritingAnythingForTheseUrls) {
  const std::string before = test_support::read_text_file(vault_ / ".git" / "config");
  const std::vector<std::pair<std::string, GitRemoteConnectResult>> cases = {
      {" \t ", {"error", "Enter a repository URL before connecting a remote."}},
      {"https://me:hunter2@example.org/r.git", {"error", std::string(kRepositoryUrlPasswordMessage)}},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(connect_git_remote(vault_.root(), url), expected) << url;
  EXPECT_EQ(test_support::read_text_file(vault_ / ".git" / "config"), before);
}

TEST_F(GitConnect, DetachedHeadIsAnErrorBeforeAnyRemoteIsWritten) {
  vault_.git({"checkout", "-q", "--detach"});
  const auto result = connect_git_remote(vault_.root(), bare("r.git").string());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result,
            (GitRemoteConnectResult{"error", "brelto could not determine the current branch for this vault."}));
  EXPECT_EQ(test_support::run_git(vault_.root(), {"config", "--get-regexp", "^remote\\."}).stdout_text, "");
}

TEST_F(GitConnect, FailedFetchOrPushRemovesTheRemoteAgain) {
  // The fetch fails: nothing is there.
  const fs::path missing = tmp_ / "missing.git";
  auto result = connect_git_remote(vault_.root(), missing.string());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, (GitRemoteConnectResult{"error", "Could not connect that remote: '" + missing.string() +
                                                          "' does not appear to be a git repository"}));
  expect_no_remote_left();

  // The push fails: the remote refuses every update.
  const fs::path refusing = bare("refusing.git");
  test_support::write_script(refusing / "hooks" / "pre-receive", "echo 'no pushes here' >&2\nexit 1\n");
  result = connect_git_remote(vault_.root(), refusing.string());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->status, "error");
  EXPECT_TRUE(result->message.starts_with("Could not connect that remote: ")) << result->message;
  expect_no_remote_left();
  EXPECT_EQ(ref_in(refusing, "refs/heads/main"), "");
}

TEST_F(GitConnect, VaultInsideALargerRepositoryConnectsThatRepository) {
  const fs::path notes = vault_ / "notes";
  vault_.write("notes/a.md", "# A\n");
  vault_.commit_all("notes");
  const fs::path remote = bare("parent.git");
  const auto result = connect_git_remote(notes, remote.string());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, (GitRemoteConnectResult{"connected", kConnectFirstMessage}));
  expect_connected_to(remote.string());
  EXPECT_EQ(ref_in(remote, "refs/heads/main"), vault_.head());
  EXPECT_FALSE(fs::exists(notes / ".git"));
}

TEST_F(GitConnect, FolderOutsideAnyWorkTreeIsRefused) {
  const fs::path plain = tmp_ / "plain";
  fs::create_directories(plain);
  EXPECT_EQ(connect_git_remote(plain, bare("r.git").string()),
            Result<GitRemoteConnectResult>(fail("Vault is not inside a Git work tree")));
  EXPECT_EQ(connect_git_remote(tmp_ / "gone", bare("s.git").string()),
            Result<GitRemoteConnectResult>(fail("invalid_vault")));
  EXPECT_FALSE(fs::exists(plain / ".git"));
}

TEST_F(GitConnect, RemoveRemoteTakesEveryRemoteAndTheUpstream) {
  const fs::path remote = bare("r.git");
  vault_.git({"remote", "add", "zeta", remote.string()});
  vault_.git({"remote", "add", "alpha", remote.string()});
  vault_.git({"push", "-q", "-u", "zeta", "main"});
  ASSERT_EQ(config_in(vault_.root(), "branch.main.remote"), "zeta\n");
  EXPECT_TRUE(git_remove_remote(vault_.root()));
  EXPECT_EQ(remote_config(vault_.root()), "");
  // Nothing left to remove: still a success.
  EXPECT_TRUE(git_remove_remote(vault_.root()));
}

TEST_F(GitConnect, SetLocalConfigReplacesEveryValue) {
  vault_.git({"config", "--add", "remote.x.fetch", "a"});
  vault_.git({"config", "--add", "remote.x.fetch", "b"});
  EXPECT_TRUE(set_local_git_config(vault_.root(), "remote.x.fetch", "c"));
  EXPECT_EQ(config_in(vault_.root(), "remote.x.fetch"), "c\n");
  const auto refused = set_local_git_config(vault_.root(), "no-section-key", "v");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("no-section-key"), std::string::npos) << refused.error();
}

class GitConnectOverHttp : public GitConnect {
 protected:
  test_support::GitHttpServer server_;
};

TEST_F(GitConnectOverHttp, OpenRepositoryConnects) {
  const fs::path remote = server_.create_bare_repository("vault.git");
  const std::string url = server_.url("vault.git", false);
  const auto result = connect_git_remote(vault_.root(), url);
  ASSERT_TRUE(result) << result.error() << server_.error_log();
  EXPECT_EQ(*result, (GitRemoteConnectResult{"connected", kConnectFirstMessage})) << server_.error_log();
  expect_connected_to(url);
  EXPECT_EQ(ref_in(remote, "refs/heads/main"), vault_head_);
}

TEST_F(GitConnectOverHttp, GuardedRepositoryTakesCredentialsFromTheHelperOnly) {
  const fs::path remote = server_.create_bare_repository("vault.git");
  const std::string url = server_.url("vault.git", true);
  // No prompt may stand in for missing credentials, whatever our own
  // environment says: the answer comes at once.
  {
    ScopedEnvVar prompts("GIT_TERMINAL_PROMPT", std::nullopt);
    const auto started = std::chrono::steady_clock::now();
    const auto result = connect_git_remote(vault_.root(), url, std::chrono::seconds(60));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->status, "auth_error") << result->message;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    expect_no_remote_left();
  }
  // A credential helper of the repository answers for the user.
  vault_.git({"config", "credential.helper",
              "!f() { echo username=" + std::string(test_support::GitHttpServer::kUser) + "; echo password=" +
                  std::string(test_support::GitHttpServer::kPassword) + "; }; f"});
  const auto result = connect_git_remote(vault_.root(), url);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, (GitRemoteConnectResult{"connected", kConnectFirstMessage})) << server_.error_log();
  EXPECT_EQ(ref_in(remote, "refs/heads/main"), vault_head_);
  EXPECT_EQ(config_in(vault_.root(), "remote.origin.url"), url + "\n");
}

TEST_F(GitConnect, UnreachableRemoteIsANetworkError) {
  test_support::ClosedPort closed;
  const auto result = connect_git_remote(vault_.root(), closed.url("vault.git"));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, (GitRemoteConnectResult{"network_error", "Could not reach that remote. Check your connection and "
                                                              "repository URL, then try again."}));
  expect_no_remote_left();
}

TEST_F(GitConnect, StalledRemoteOrCredentialProgramEndsAtTheTimeLimit) {
  // A server that takes the connection and never answers.
  test_support::SilentListener silent;
  auto started = std::chrono::steady_clock::now();
  auto result = connect_git_remote(vault_.root(), silent.url("vault.git"), std::chrono::seconds(2));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->status, "network_error") << result->message;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  expect_no_remote_left();

  // A credential program that never answers.
  test_support::GitHttpServer server;
  server.create_bare_repository("vault.git");
  const fs::path askpass = test_support::write_script(tmp_ / "askpass", "sleep 60\n");
  ScopedEnvVar ask("GIT_ASKPASS", askpass.string());
  started = std::chrono::steady_clock::now();
  result = connect_git_remote(vault_.root(), server.url("vault.git", true), std::chrono::seconds(2));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->status, "network_error") << result->message;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  expect_no_remote_left();
}

}  // namespace
}  // namespace brelto::git
