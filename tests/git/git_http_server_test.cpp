// The smart-HTTP test server itself: a push and a clone through the open
// path, the guarded path with and without the right credentials, and the
// port that refuses every connection.

#include "support/git_http_server.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/git_repo.hpp"
#include "support/temp_folder.hpp"

namespace brelto::test_support {
namespace {

// A push over the open path, read back from the bare folder on disk and then cloned.
TEST(GitHttpServer, PushedCommitsCanBeClonedBackOverTheOpenPath) {
  GitHttpServer server;
  const auto bare = server.create_bare_repository("vault.git");
  GitRepo source;
  source.write("a.md", "# A\n");
  const std::string head = source.commit_all("first");
  source.git({"push", "-q", server.url("vault.git", false), "HEAD:refs/heads/main"});

  // The push arrived in the served folder.
  const auto stored = run_git(bare, {"rev-parse", "refs/heads/main"});
  ASSERT_TRUE(stored.status.success()) << stored.stderr_text;
  EXPECT_EQ(stored.stdout_text, head + "\n");

  TempFolder target;
  const auto cloned = run_git(target.path(), {"clone", "-q", server.url("vault.git", false), "copy"});
  // The server's error log is added to the failure message for diagnosis.
  ASSERT_TRUE(cloned.status.success()) << cloned.stderr_text << server.error_log();
  EXPECT_EQ(read_text_file(target / "copy" / "a.md"), "# A\n");
}

TEST(GitHttpServer, GuardedPathTakesTheKnownCredentialsOnly) {
  GitHttpServer server;
  server.create_bare_repository("vault.git");
  GitRepo source;
  source.write("a.md", "# A\n");
  source.commit_all("first");

  // A push with the known credentials succeeds on the guarded path.
  const auto pushed = source.git_outcome({"push", "-q", server.url_with_credentials("vault.git"), "HEAD:main"});
  EXPECT_TRUE(pushed.status.success()) << pushed.stderr_text << server.error_log();

  struct Case {
    const char* what;
    std::string url;
    const char* error;
  };
  // Without a user git would ask for one, which it may not here.
  for (const Case& refused :
       {Case{"no credentials", server.url("vault.git", true), "could not read Username"},
        Case{"wrong password", server.url_with_credentials("vault.git", GitHttpServer::kUser, "wrong"),
             "Authentication failed"},
        Case{"unknown user", server.url_with_credentials("vault.git", "someone-else"), "Authentication failed"}}) {
    const auto outcome = source.git_outcome({"ls-remote", refused.url});
    EXPECT_FALSE(outcome.status.success()) << refused.what;
    EXPECT_NE(outcome.stderr_text.find(refused.error), std::string::npos)
        << refused.what << ": " << outcome.stderr_text;
  }
  // The same listing with the right credentials sees the pushed branch.
  const auto listed = source.git_outcome({"ls-remote", server.url_with_credentials("vault.git")});
  EXPECT_TRUE(listed.status.success()) << listed.stderr_text;
  EXPECT_NE(listed.stdout_text.find("refs/heads/main"), std::string::npos);
}

// Nothing listens on a closed port, so git fails to connect instead of getting an HTTP error.
TEST(GitHttpServer, ClosedPortRefusesConnections) {
  ClosedPort closed;
  EXPECT_FALSE(loopback_accepts(closed.port()));
  GitRepo repo;
  const auto outcome = repo.git_outcome({"ls-remote", closed.url("vault.git")});
  EXPECT_FALSE(outcome.status.success());
  EXPECT_NE(outcome.stderr_text.find("Failed to connect"), std::string::npos) << outcome.stderr_text;
}

// The port accepts connections while the server lives and stops accepting once the destructor has
// run.
TEST(GitHttpServer, StopsWithItsDestructor) {
  std::uint16_t port = 0;
  {
    GitHttpServer server;
    port = server.port();
    EXPECT_TRUE(loopback_accepts(port));
  }
  EXPECT_FALSE(loopback_accepts(port));
}

}  // namespace
}  // namespace brelto::test_support
