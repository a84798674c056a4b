// clone_git_repo through its command body, against the smart-HTTP test
// server: the canonical path as the reply, `~` in the destination, the URL
// check before git, and the translated errors.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commands/command_fixture.hpp"
#include "git/git_clone.hpp"
#include "git/git_remote_url.hpp"
#include "paths/path_forms.hpp"
#include "support/git_http_server.hpp"
#include "vault_boundary/i18n_error.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;
using Json = json::Value;

class GitCloneCommand : public CommandTest {
 protected:
  GitCloneCommand() {
    source_.write("note.md", "# Note\n");
    source_.commit_all("first");
    server_.create_bare_repository("vault.git");
    source_.git({"push", "-q", server_.url("vault.git", false), "HEAD:refs/heads/main"});
  }

  Result<std::string> clone(const std::string& url, const std::string& local_path, bool shallow = false) {
    return run("clone_git_repo", Json{{"url", url}, {"localPath", local_path}, {"shallow", shallow}});
  }
  static std::string quoted(const fs::path& path) { return Json(paths::canonicalize_path(path)).dump(); }

  test_support::ScopedEnvVar ceiling_{"GIT_CEILING_DIRECTORIES", tmp_.path().parent_path().string()};
  test_support::GitRepo source_{tmp_ / "source"};
  test_support::GitHttpServer server_;
};

TEST_F(GitCloneCommand, ClonesAndAnswersTheCanonicalPath) {
  const fs::path dest = tmp_ / "new" / "vault";
  EXPECT_EQ(clone("  " + server_.url("vault.git", false) + "\n", dest.string(), true),
            Result<std::string>(quoted(dest)))
      << server_.error_log();
  EXPECT_EQ(test_support::read_text_file(dest / "note.md"), "# Note\n");
  EXPECT_EQ(test_support::run_git(dest, {"config", "remote.origin.url"}).stdout_text,
            server_.url("vault.git", false) + "\n");

  // `~/` is the user's home folder.
  fs::create_directories(config_.home());
  EXPECT_EQ(clone(server_.url("vault.git", false), "~/cloned"), Result<std::string>(quoted(config_.home() / "cloned")));
  EXPECT_TRUE(fs::exists(config_.home() / "cloned" / "note.md"));
}

TEST_F(GitCloneCommand, UrlIsCheckedBeforeAnythingIsCreated) {
  const fs::path dest = tmp_ / "parent" / "vault";
  const std::vector<std::pair<std::string, std::string_view>> cases = {
      {"", git::kEmptyRepositoryUrlMessage},
      {"-u", git::kRepositoryUrlDashMessage},
      {(tmp_ / "source").string(), git::kRepositoryUrlFormMessage},
      {"http://" + std::string(test_support::GitHttpServer::kUser) + ":" +
           std::string(test_support::GitHttpServer::kPassword) + "@127.0.0.1:" + std::to_string(server_.port()) +
           "/auth/vault.git",
       git::kRepositoryUrlPasswordMessage},
  };
  for (const auto& [url, message] : cases) {
    EXPECT_EQ(clone(url, dest.string()), Result<std::string>(fail(std::string(message)))) << url;
  }
  EXPECT_FALSE(fs::exists(tmp_ / "parent"));
}

TEST_F(GitCloneCommand, TranslatedErrorsLeaveNoHalfFolder) {
  const fs::path full = tmp_ / "full";
  test_support::write_text_file(full / "mine.md", "mine");
  EXPECT_EQ(clone(server_.url("vault.git", false), full.string()),
            Result<std::string>(fail(vault_boundary::i18n_error(git::kCloneDestinationNotEmptyKey))));
  EXPECT_EQ(test_support::names_in(full), std::vector<std::string>{"mine.md"});

  const auto guarded = clone(server_.url("vault.git", true), (tmp_ / "guarded").string());
  ASSERT_FALSE(guarded);
  EXPECT_TRUE(guarded.error().starts_with(R"(brelto:i18n-error:{"key":"vault.clone.error.auth","values":{"detail":)"))
      << guarded.error();
  EXPECT_FALSE(fs::exists(tmp_ / "guarded"));

  const auto missing = clone(server_.url("nothing.git", false), (tmp_ / "missing").string());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with(R"(brelto:i18n-error:{"key":"vault.clone.error.notFound")"))
      << missing.error();
  EXPECT_FALSE(fs::exists(tmp_ / "missing"));
}

TEST_F(GitCloneCommand, WholeArgumentsOnly) {
  const auto no_shallow = run("clone_git_repo", Json{{"url", server_.url("vault.git", false)},
                                                      {"localPath", (tmp_ / "x").string()}});
  EXPECT_EQ(no_shallow, Result<std::string>(fail(dispatch::invalid_args_error(
                            "shallow", "clone_git_repo", dispatch::missing_key_cause("clone_git_repo", "shallow")))));
  EXPECT_FALSE(fs::exists(tmp_ / "x"));
}

}  // namespace
}  // namespace brelto::commands::testing
