// Web addresses built from a repository's remote: the pure readers and
// builders as tables, then the file address and the GitHub address against
// real repositories.

#include "git/git_web_url.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/git_wrapper.hpp"
#include "support/scoped_env_var.hpp"
#include "support/temp_folder.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;

constexpr GitHostKind kHub = GitHostKind::kGitHub;
constexpr GitHostKind kLab = GitHostKind::kGitLab;
constexpr GitHostKind kTea = GitHostKind::kGitea;
constexpr GitHostKind kBucket = GitHostKind::kBitbucket;

TEST(GitWebUrl, ReadingRemoteUrls) {
  struct Case {
    std::string url;
    std::optional<RemoteWebBase> base;
  };
  const std::vector<Case> cases = {
      {"git@gitlab.example.org:team/notes.git", RemoteWebBase{"https://gitlab.example.org/team/notes", kLab}},
      {"ssh://git@gitlab.example.org:2222/team/notes.git",
       RemoteWebBase{"https://gitlab.example.org:2222/team/notes", kLab}},
      {"  https://GITLAB.Example.org/team/notes.git \n", RemoteWebBase{"https://GITLAB.Example.org/team/notes", kLab}},
      {"https://codeberg.org/team/notes", RemoteWebBase{"https://codeberg.org/team/notes", kTea}},
      {"https://CodeBerg.ORG/team/notes", RemoteWebBase{"https://CodeBerg.ORG/team/notes", kTea}},
      {"https://my-codeberg.org/team/notes", RemoteWebBase{"https://my-codeberg.org/team/notes", kHub}},
      {"https://gitea.example.org/t/n", RemoteWebBase{"https://gitea.example.org/t/n", kTea}},
      {"git://forgejo.example.org/t/n.git", RemoteWebBase{"https://forgejo.example.org/t/n", kTea}},
      {"https://bitbucket.org/team/notes.git", RemoteWebBase{"https://bitbucket.org/team/notes", kBucket}},
      {"http://git.example.org/team/notes", RemoteWebBase{"https://git.example.org/team/notes", kHub}},
      {"ssh://git.example.org/srv/notes", RemoteWebBase{"https://git.example.org/srv/notes", kHub}},
      // Credentials before the host never reach the base, "@" in them included.
      {"https://me:s3cret@gitlab.example.org/team/notes.git",
       RemoteWebBase{"https://gitlab.example.org/team/notes", kLab}},
      {"https://me:p@ss@git.example.org/team/notes", RemoteWebBase{"https://git.example.org/team/notes", kHub}},
      {"ssh://me:pw@git.example.org:22/team/notes", RemoteWebBase{"https://git.example.org:22/team/notes", kHub}},
      {"deploy:token@git.example.org:team/notes", RemoteWebBase{"https://git.example.org/team/notes", kHub}},
      // Slashes at both ends go, then one ".git".
      {"https://git.example.org/team/notes.git/", RemoteWebBase{"https://git.example.org/team/notes", kHub}},
      {"https://git.example.org/team/notes.git.git", RemoteWebBase{"https://git.example.org/team/notes.git", kHub}},
      {"git@git.example.org:/team/notes.git", RemoteWebBase{"https://git.example.org/team/notes", kHub}},
      {"https://git.example.org/team/notes.GIT", RemoteWebBase{"https://git.example.org/team/notes.GIT", kHub}},
      // No readable host.
      {"/srv/git/notes.git", std::nullopt},
      {"file:///srv/git/notes.git", std::nullopt},
      {"git.example.org:team/notes", std::nullopt},
      {"https://git.example.org", std::nullopt},
      {"https://git.example.org/", std::nullopt},
      {"https://git.example.org/.git", std::nullopt},
      {"https:///team/notes", std::nullopt},
      {"https://me:pw@git.example.org", std::nullopt},
      {"HTTPS://git.example.org/team/notes", std::nullopt},
      {"git@:team/notes", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(detect_git_host_kind(c.url), c.base) << c.url;
}

TEST(GitWebUrl, SplittingHostAndPath) {
  using Pair = std::pair<std::string, std::string>;
  EXPECT_EQ(split_host_and_path("a@b@host:1/x/y"), Pair("host:1", "x/y"));
  EXPECT_EQ(split_host_and_path("host/"), Pair("host", ""));
  EXPECT_EQ(split_host_and_path("/x"), Pair("", "x"));
  EXPECT_EQ(split_host_and_path("host"), std::nullopt);
}

TEST(GitWebUrl, FileAddressForEachKind) {
  struct Case {
    RemoteWebBase base;
    std::string branch;
    std::string path;
    std::string address;
  };
  const std::vector<Case> cases = {
      {{"https://h/team/notes", kLab}, "main", "daily/a b.md", "https://h/team/notes/-/blob/main/daily/a%20b.md"},
      {{"https://h:2222/team/notes", kLab}, "main", "daily/a b.md",
       "https://h:2222/team/notes/-/blob/main/daily/a%20b.md"},
      {{"https://h/t/n", kHub}, "feature/x y", "été.md", "https://h/t/n/blob/feature/x%20y/%C3%A9t%C3%A9.md"},
      {{"https://h/t/n", kBucket}, "main", "a.md", "https://h/t/n/src/main/a.md"},
      {{"https://h/t/n", kTea}, "HEAD", "notes/a.md", "https://h/t/n/src/branch/HEAD/notes/a.md"},
      // Only the unreserved characters stay; every "/" stays, empty pieces too.
      {{"https://h/t/n", kHub}, "main", "A-z_0.9~/a+b#c?%&=.md",
       "https://h/t/n/blob/main/A-z_0.9~/a%2Bb%23c%3F%25%26%3D.md"},
      {{"https://h/t/n", kHub}, "main", "a//b/", "https://h/t/n/blob/main/a//b/"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_web_url_for_host(c.base, c.branch, c.path), c.address) << c.address;
}

TEST(GitWebUrl, FallbackLocator) {
  struct Case {
    std::string remote;
    std::string branch;
    std::string path;
    std::string locator;
  };
  const std::vector<Case> cases = {
      {"/srv/git/notes.git", "main", "daily/a b#1%.md", "/srv/git/notes.git#main:daily/a%20b%231%25.md"},
      {"  git.example.org:team/notes \n", "fix#2", "é.md", "git.example.org:team/notes#fix%232:é.md"},
      {"file:///srv/git/notes", "HEAD", "a.md", "file:///srv/git/notes#HEAD:a.md"},
      // The locator is shown to the user: credentials in the remote are left out.
      {"https://me:tok3n@git.example.org", "main", "a.md", "https://git.example.org#main:a.md"},
      {"https://me@git.example.org/", "main", "a.md", "https://git.example.org/#main:a.md"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fallback_file_locator(c.remote, c.branch, c.path), c.locator) << c.remote;
  }
  EXPECT_EQ(remote_url_without_credentials("ssh://u:p@h:22/x@y"), "ssh://h:22/x@y");
  EXPECT_EQ(remote_url_without_credentials("u@h:x"), "u@h:x");
}

TEST(GitWebUrl, GitHubRepositoryAddress) {
  const std::optional<std::string> notes = "https://github.com/team/notes";
  struct Case {
    std::string url;
    std::optional<std::string> address;
  };
  const std::vector<Case> cases = {
      {"git@github.com:team/notes.git", notes},
      {"https://github.com/team/notes.git", notes},
      {"http://github.com/team/notes", notes},
      {"ssh://git@github.com/team/notes.git", notes},
      {"https://me:ghp_token@github.com/team/notes.git", notes},
      {" https://github.com/team/notes\n", notes},
      {"https://github.com/team/notes.git.git", std::string("https://github.com/team/notes.git")},
      {"ssh://git@github.com:22/team/notes", std::nullopt},
      {"https://github.com/notes", std::nullopt},
      {"https://github.com/notes.git", std::nullopt},
      {"https://github.com.example.org/team/notes", std::nullopt},
      {"git@gitlab.com:team/notes.git", std::nullopt},
      {"/srv/git/notes.git", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(github_web_url_from_remote(c.url), c.address) << c.url;
}

TEST(GitWebUrl, GitHubAddressOfRealRepositories) {
  testing::GitSettings settings;
  test_support::GitRepo repo;
  EXPECT_EQ(github_web_url(repo.root()), std::nullopt) << "no remote";
  repo.git({"remote", "add", "upstream", "git@github.com:team/notes.git"});
  EXPECT_EQ(github_web_url(repo.root()), std::nullopt) << "only `origin` counts";
  repo.git({"remote", "add", "origin", "https://me:tok@github.com/team/notes.git"});
  EXPECT_EQ(github_web_url(repo.root()), "https://github.com/team/notes");
  repo.git({"remote", "set-url", "origin", "https://gitlab.com/team/notes.git"});
  EXPECT_EQ(github_web_url(repo.root()), std::nullopt);
  EXPECT_EQ(github_web_url(repo / "missing"), std::nullopt);
}

using UrlReply = Result<std::optional<std::string>>;
UrlReply web_address(std::string address) { return std::optional<std::string>(std::move(address)); }
const UrlReply kNoAddress = std::optional<std::string>();

class GitFileWebUrl : public ::testing::Test {
 protected:
  GitFileWebUrl() {
    repo_.write("daily/a b.md", "a\n");
    repo_.write("notes/x.md", "x\n");
    repo_.commit_all("first");
  }
  UrlReply url_of(const fs::path& vault, const fs::path& file) {
    return git_file_web_url(vault, file);
  }

  testing::GitSettings settings_;
  test_support::GitRepo repo_;
};

TEST_F(GitFileWebUrl, AddressOnTheCurrentBranch) {
  repo_.git({"remote", "add", "origin", "git@gitlab.example.org:team/notes.git"});
  EXPECT_EQ(url_of(repo_.root(), repo_ / "daily" / "a b.md"),
            web_address("https://gitlab.example.org/team/notes/-/blob/main/daily/a%20b.md"));
  // A vault in a subfolder: the address names the file from the repository root.
  EXPECT_EQ(url_of(repo_ / "notes", repo_ / "notes" / "x.md"),
            web_address("https://gitlab.example.org/team/notes/-/blob/main/notes/x.md"));
  repo_.git({"checkout", "-q", "-b", "feature/x"});
  EXPECT_EQ(url_of(repo_.root(), repo_ / "notes" / "x.md"),
            web_address("https://gitlab.example.org/team/notes/-/blob/feature/x/notes/x.md"));
  repo_.git({"checkout", "-q", "--detach"});
  EXPECT_EQ(url_of(repo_.root(), repo_ / "notes" / "x.md"),
            web_address("https://gitlab.example.org/team/notes/-/blob/HEAD/notes/x.md"));
}

TEST_F(GitFileWebUrl, WhichRemote) {
  EXPECT_EQ(url_of(repo_.root(), repo_ / "notes" / "x.md"), kNoAddress) << "no remote";
  repo_.git({"remote", "add", "upstream", "https://codeberg.org/up/notes.git"});
  repo_.git({"remote", "add", "backup", "https://bitbucket.org/back/notes.git"});
  EXPECT_EQ(url_of(repo_.root(), repo_ / "notes" / "x.md"),
            web_address("https://codeberg.org/up/notes/src/branch/main/notes/x.md"))
      << "the first listed when none is `origin`";
  repo_.git({"remote", "add", "origin", "/srv/git/my notes"});
  EXPECT_EQ(url_of(repo_.root(), repo_ / "daily" / "a b.md"),
            web_address("/srv/git/my notes#main:daily/a%20b.md"))
      << "`origin` wins wherever it is listed; a local folder gives the locator";
}

TEST_F(GitFileWebUrl, NoAddressAndFailures) {
  repo_.git({"remote", "add", "origin", "git@github.com:team/notes.git"});
  EXPECT_EQ(url_of(repo_.root(), repo_.root()), kNoAddress) << "the vault folder itself";
  const fs::path outside = repo_.root().parent_path() / "elsewhere.md";
  EXPECT_EQ(url_of(repo_ / "notes", outside).error(),
            "File " + outside.string() + " is not inside vault " + (repo_ / "notes").string());
  EXPECT_EQ(url_of(repo_ / "missing", repo_ / "missing" / "a.md").error(), "invalid_vault");

  test_support::TempFolder plain{"brelto-weburl-none"};
  {
    test_support::ScopedEnvVar ceiling("GIT_CEILING_DIRECTORIES", plain.path().parent_path().string());
    EXPECT_EQ(url_of(plain.path(), plain / "a.md"), kNoAddress) << "no work tree";
  }

  // `git branch` failing: its trimmed error output, or a text of ours when it printed none.
  test_support::TempFolder folder{"brelto-weburl-git"};
  const std::string real = testing::real_git_program().string();
  testing::GitSettings failing;
  failing.use_program(test_support::write_script(folder / "git-loud", "case \"$*\" in *' branch --show-current'*) "
                                                 "printf '  fatal: no branch here \\n' >&2; exit 1;; esac\nexec '" +
                                                 real + "' \"$@\"\n")
                          .string());
  EXPECT_EQ(url_of(repo_.root(), repo_ / "notes" / "x.md").error(), "fatal: no branch here");
  failing.use_program(test_support::write_script(folder / "git-quiet", "case \"$*\" in *' branch --show-current'*) "
                                                 "exit 1;; esac\nexec '" + real + "' \"$@\"\n")
                          .string());
  EXPECT_EQ(url_of(repo_.root(), repo_ / "notes" / "x.md").error(), "git branch failed");
}

}  // namespace
}  // namespace brelto::git
