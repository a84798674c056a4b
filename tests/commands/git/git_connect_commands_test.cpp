// git_add_remote through its command body, against the smart-HTTP test
// server: the reply record, the URL check that runs no git, and the
// registered-vault rule.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commands/command_fixture.hpp"
#include "git/git_remote_url.hpp"
#include "support/git_http_server.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;
using Json = json::Value;

class GitConnectCommands : public CommandTest {
 protected:
  GitConnectCommands() {
    use(Vaults::kBoth);
    repo_.write("note.md", "# Note\n");
    repo_.commit_all("first");
  }

  Result<std::string> add_remote(const fs::path& vault, const std::string& url) {
    return run("git_add_remote", Json{{"request", {{"vaultPath", vault.string()}, {"remoteUrl", url}}}});
  }
  std::string remote_keys() const {
    return test_support::run_git(active_, {"config", "--get-regexp", "^remote\\."}).stdout_text;
  }
  static std::string reply(const std::string& status, const std::string& message) {
    return Json{{"status", status}, {"message", message}}.dump();
  }

  test_support::ScopedEnvVar ceiling_{"GIT_CEILING_DIRECTORIES", tmp_.path().parent_path().string()};
  test_support::GitRepo repo_{active_};
  test_support::GitHttpServer server_;
};

TEST_F(GitConnectCommands, ConnectsTheRegisteredVault) {
  const fs::path bare = server_.create_bare_repository("vault.git");
  const std::string url = server_.url("vault.git", false);
  EXPECT_EQ(add_remote(active_, " " + url + " "),
            Result<std::string>(reply(
                "connected", "Remote connected. brelto pushed your local commits and is now tracking origin/main.")))
      << server_.error_log();
  EXPECT_EQ(remote_keys(), "remote.origin.url " + url + "\nremote.origin.fetch +refs/heads/*:refs/remotes/origin/*\n");
  EXPECT_EQ(test_support::run_git(bare, {"rev-parse", "main"}).stdout_text, repo_.head() + "\n");

  // A second call finds the remote.
  EXPECT_EQ(add_remote(active_, url),
            Result<std::string>(reply("already_configured", "This vault already has a remote configured.")));
}

TEST_F(GitConnectCommands, RefusedUrlIsAnErrorReplyAndRunsNoGit) {
  const std::string config_before = test_support::read_text_file(active_ / ".git" / "config");
  const std::vector<std::pair<std::string, std::string_view>> cases = {
      {"   ", git::kEmptyRepositoryUrlMessage},
      {"--upload-pack=touch /tmp/x", git::kRepositoryUrlDashMessage},
      {(tmp_ / "local.git").string(), git::kRepositoryUrlFormMessage},
      {"https://user:secret@example.org/r.git", git::kRepositoryUrlPasswordMessage},
  };
  for (const auto& [url, message] : cases) {
    EXPECT_EQ(add_remote(active_, url), Result<std::string>(reply("error", std::string(message)))) << url;
  }
  EXPECT_EQ(test_support::read_text_file(active_ / ".git" / "config"), config_before);
}

TEST_F(GitConnectCommands, GuardedRemoteWithoutCredentialsIsAnAuthErrorAndLeavesNoRemote) {
  server_.create_bare_repository("vault.git");
  EXPECT_EQ(add_remote(active_, server_.url("vault.git", true)),
            Result<std::string>(reply("auth_error",
                                      "Could not connect to that remote because git reported an authentication error. "
                                      "Check your credentials and try again.")));
  EXPECT_EQ(remote_keys(), "");
}

TEST_F(GitConnectCommands, OnlyRegisteredVaultsAndWholeRequests) {
  test_support::GitRepo outside(outside_ / "repo");
  outside.commit_all("outside");
  EXPECT_EQ(add_remote(outside_ / "repo", server_.url("vault.git", false)),
            Result<std::string>(fail("Vault path must match the active vault")));
  EXPECT_EQ(test_support::run_git(outside.root(), {"config", "--get-regexp", "^remote\\."}).stdout_text, "");

  const auto missing = run("git_add_remote", Json{{"request", {{"vaultPath", active_.string()}}}});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("remoteUrl"), std::string::npos) << missing.error();
  const auto no_request = run("git_add_remote", Json::object());
  EXPECT_EQ(no_request, Result<std::string>(fail(dispatch::invalid_args_error(
                            "request", "git_add_remote", dispatch::missing_key_cause("git_add_remote", "request")))));
}

}  // namespace
}  // namespace brelto::commands::testing
