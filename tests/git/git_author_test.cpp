// The author identity against the real git: where the address comes from,
// the default written only when no scope gives one, the legacy identity
// removed, and the wording of every failure.

#include "git/git_author.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "git/git_command.hpp"
#include "json/record.hpp"
#include "support/git_wrapper.hpp"
#include "support/scoped_env_var.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnvVar;

// The git of these tests: the real one, started by a script that gives it
// an identity environment of the test's own instead of the fixed one every
// git child of this binary gets (no author variables, a global
// configuration file of the test, no system file) and logs each run's
// arguments after the fixed options and the folder.
class IdentityGit {
 public:
  explicit IdentityGit(std::string extra_environment = {}) {
    std::string body = "unset GIT_AUTHOR_NAME GIT_AUTHOR_EMAIL GIT_COMMITTER_NAME GIT_COMMITTER_EMAIL EMAIL\n";
    body += "export GIT_CONFIG_GLOBAL='" + global_config().string() + "' GIT_CONFIG_NOSYSTEM=1\n";
    body += extra_environment + "\n";
    const std::string shift = std::to_string(kFixedGitArgumentCount + 2);
    body += "(shift " + shift + "; printf '%s\\n' \"$*\") >> '" + (folder_ / "runs.log").string() + "'\n";
    body += "exec '" + testing::real_git_program().string() + "' \"$@\"\n";
    settings_.use_program(test_support::write_script(folder_ / "git", body).string());
  }

  fs::path global_config() const { return folder_ / "global.gitconfig"; }
  void set_global(const std::string& key, const std::string& value) const {
    test_support::run_git(folder_.path(), {"config", "--file", global_config().string(), key, value});
  }
  std::vector<std::string> runs() const {
    std::vector<std::string> lines;
    std::string text = test_support::read_text_file(folder_ / "runs.log");
    for (std::size_t start = 0; start < text.size();) {
      auto end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
  void forget_runs() const { fs::remove(folder_ / "runs.log"); }

 private:
  test_support::TempFolder folder_{"brelto-identity-git"};
  testing::GitSettings settings_;
};

// The repository's own value of a key, as git reads its local file.
std::optional<std::string> local_value(const test_support::GitRepo& repo, const std::string& key) {
  auto out = repo.git_outcome({"config", "--local", key});
  if (!out.status.success()) return std::nullopt;
  std::string value = out.stdout_text;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

GitAuthorIdentity expected_identity(std::string name, std::string email, std::string source,
                           std::optional<std::string> warning = std::nullopt) {
  return {std::move(name), std::move(email), std::move(source), std::move(warning)};
}

TEST(GitAuthorIdentity, GlobalIdentityIsUsedAndNothingIsWritten) {
  IdentityGit git;
  git.set_global("user.name", "Grace Global");
  git.set_global("user.email", "grace@example.org");
  test_support::GitRepo repo;

  auto report = resolve_git_author_identity(repo.root());
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(*report, expected_identity("Grace Global", "grace@example.org", "global"));
  EXPECT_EQ(local_value(repo, "user.name"), std::nullopt);
  EXPECT_EQ(local_value(repo, "user.email"), std::nullopt);
  EXPECT_EQ(json::write_compact(*report),
            R"({"name":"Grace Global","email":"grace@example.org","source":"global","warning":null})");
}

TEST(GitAuthorIdentity, NoIdentityAnywhereGetsTheDefaultOnceInTheRepository) {
  IdentityGit git;
  test_support::GitRepo repo;

  auto report = resolve_git_author_identity(repo.root());
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(*report, expected_identity("brelto", std::string(kDefaultAuthorEmail), "fallback"));
  EXPECT_EQ(local_value(repo, "user.name"), "brelto");
  EXPECT_EQ(local_value(repo, "user.email"), std::string(kDefaultAuthorEmail));
  EXPECT_FALSE(fs::exists(git.global_config())) << "the user's own configuration is never written";

  // A second call finds the identity in place and only reads.
  git.forget_runs();
  ASSERT_TRUE(ensure_git_author_identity(repo.root()));
  EXPECT_EQ(git.runs(),
            (std::vector<std::string>{"config --local user.email", "config user.name", "config user.email"}));
}

TEST(GitAuthorIdentity, LegacyIdentityIsRemoved) {
  struct Case {
    std::string local_name;
    bool global_identity;
    std::optional<std::string> name_after;
    std::optional<std::string> email_after;
  };
  const std::string fallback(kDefaultAuthorEmail);
  for (const Case& c : {
           // The whole legacy identity goes; a global identity then needs nothing more.
           Case{"brelto", true, std::nullopt, std::nullopt},
           // Without one the defaults take its place.
           Case{"brelto", false, "brelto", fallback},
           // Another name is the user's: only the legacy address goes.
           Case{"Ada", true, "Ada", std::nullopt},
           Case{"Ada", false, "Ada", fallback},
       }) {
    IdentityGit git;
    if (c.global_identity) {
      git.set_global("user.name", "Grace Global");
      git.set_global("user.email", "grace@example.org");
    }
    test_support::GitRepo repo;
    repo.git({"config", "--local", "user.name", c.local_name});
    repo.git({"config", "--local", "user.email", std::string(kLegacyAuthorEmail)});

    ASSERT_TRUE(ensure_git_author_identity(repo.root()));
    EXPECT_EQ(local_value(repo, "user.name"), c.name_after) << c.local_name << " " << c.global_identity;
    EXPECT_EQ(local_value(repo, "user.email"), c.email_after) << c.local_name << " " << c.global_identity;
  }
}

TEST(GitAuthorIdentity, LegacyAddressInEffectFromTheGlobalScopeIsHiddenLocally) {
  IdentityGit git;
  git.set_global("user.name", "Grace Global");
  git.set_global("user.email", std::string(kLegacyAuthorEmail));
  test_support::GitRepo repo;

  ASSERT_TRUE(ensure_git_author_identity(repo.root()));
  EXPECT_EQ(local_value(repo, "user.email"), std::string(kDefaultAuthorEmail));
  EXPECT_EQ(local_value(repo, "user.name"), std::nullopt);
  EXPECT_NE(test_support::read_text_file(git.global_config()).find(kLegacyAuthorEmail), std::string::npos)
      << "the global value stays as the user set it";
}

TEST(GitAuthorIdentity, RepositoryIdentityAndTheWarning) {
  struct Case {
    std::optional<std::string> local_name;
    std::optional<std::string> local_email;
    bool global_identity;
    GitAuthorIdentity expected;
  };
  for (const Case& c : {
           Case{"Rita Repo", "rita@example.org", true,
                expected_identity("Rita Repo", "rita@example.org", "repository", "local_overrides_global")},
           // The same identity in both places: nothing is hidden.
           Case{"Grace Global", "grace@example.org", true,
                expected_identity("Grace Global", "grace@example.org", "repository")},
           // Only one local key: no warning.
           Case{std::nullopt, "rita@example.org", true,
                expected_identity("Grace Global", "rita@example.org", "repository")},
           // No global identity to hide.
           Case{"Rita Repo", "rita@example.org", false,
                expected_identity("Rita Repo", "rita@example.org", "repository")},
       }) {
    IdentityGit git;
    if (c.global_identity) {
      git.set_global("user.name", "Grace Global");
      git.set_global("user.email", "grace@example.org");
    }
    test_support::GitRepo repo;
    if (c.local_name) repo.git({"config", "--local", "user.name", *c.local_name});
    if (c.local_email) repo.git({"config", "--local", "user.email", *c.local_email});

    auto report = resolve_git_author_identity(repo.root());
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(*report, c.expected) << json::write_compact(*report);
  }
}

TEST(GitAuthorIdentity, AddressesFromOutsideTheConfigurationFilesCountAsTheEnvironment) {
  for (const std::string& environment : {
           // The author variable overrides the configured address.
           std::string("export GIT_AUTHOR_EMAIL=env@example.org"),
           // A setting given on git's command line (scope "command").
           std::string("export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=user.email GIT_CONFIG_VALUE_0=env@example.org"),
       }) {
    IdentityGit git(environment);
    git.set_global("user.name", "Grace Global");
    git.set_global("user.email", "grace@example.org");
    test_support::GitRepo repo;

    auto report = resolve_git_author_identity(repo.root());
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(*report, expected_identity("Grace Global", "env@example.org", "environment")) << environment;
  }
}

TEST(GitAuthorIdentity, TheAppsOwnAuthorVariablesReachTheReportTrimmed) {
  // This binary's environment holds a padded author name and a fixed
  // address; git is asked through the plain runner.
  testing::GitSettings settings;
  test_support::GitRepo repo;
  auto report = resolve_git_author_identity(repo.root());
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->name, "Padded Author");
  EXPECT_EQ(report->email, "t@t.invalid");
  EXPECT_EQ(report->source, "environment") << "the configured address is the default, git uses another";
}

TEST(GitAuthorIdentity, Failures) {
  test_support::GitRepo repo;
  {
    testing::GitSettings settings;
    test_support::TempFolder empty{"brelto-identity-nopath"};
    ScopedEnvVar path("PATH", empty.path().string());
    auto report = resolve_git_author_identity(repo.root());
    ASSERT_FALSE(report);
    EXPECT_TRUE(report.error().starts_with("Failed to check git config user.email: Failed to run git config: "))
        << report.error();
  }
  {
    IdentityGit git("case \"$*\" in *' var GIT_AUTHOR_IDENT') echo 'no identity here' >&2; exit 3;; esac");
    EXPECT_EQ(resolve_git_author_identity(repo.root()).error(),
              "Failed to resolve git author identity: no identity here");
  }
  {
    IdentityGit git("case \"$*\" in *' var GIT_AUTHOR_IDENT') echo '  shown on stdout  '; exit 3;; esac");
    EXPECT_EQ(resolve_git_author_identity(repo.root()).error(),
              "Failed to resolve git author identity: shown on stdout");
  }
  for (const std::string printed : {"Name without address 1700000000 +0000", "<only@address> 1700000000 +0000",
                                     "Name <> 1700000000 +0000", "Name > reversed < 1700000000"}) {
    IdentityGit git("case \"$*\" in *' var GIT_AUTHOR_IDENT') echo '" + printed + "'; exit 0;; esac");
    EXPECT_EQ(resolve_git_author_identity(repo.root()).error(), "Failed to parse git author identity") << printed;
  }
  {
    // A key that cannot be written stops the work: the name's failure
    // leaves the address unwritten.
    IdentityGit git("case \"$*\" in *' config --local user.name brelto') echo 'locked' >&2; exit 5;; esac");
    test_support::GitRepo fresh;
    auto ensured = ensure_git_author_identity(fresh.root());
    ASSERT_FALSE(ensured);
    EXPECT_EQ(ensured.error(), "git config failed: locked\n");
    EXPECT_EQ(local_value(fresh, "user.email"), std::nullopt);
  }
}

TEST(GitAuthorIdentity, ScopeAnswersThatSayNothingUsableGiveUnknown) {
  for (const std::string answer : {"exit 1", "printf 'global'; exit 0", "printf '\\tgrace@example.org'; exit 0",
                                    "printf 'global\\t  '; exit 0", "printf 'elsewhere\\tgrace@example.org'; exit 0"}) {
    IdentityGit git("case \"$*\" in *' config --show-scope --get user.email') " + answer + ";; esac");
    git.set_global("user.name", "Grace Global");
    git.set_global("user.email", "grace@example.org");
    test_support::GitRepo repo;
    auto report = resolve_git_author_identity(repo.root());
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->source, "unknown") << answer;
  }
}

}  // namespace
}  // namespace brelto::git
