// Remotes, the current branch and its upstream, read from real
// repositories: the order and trimming of remotes, lines that are not a
// remote, detached and untracked branches, and a git that cannot start.

#include "git/git_remote_lookup.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/git_repo.hpp"
#include "support/scoped_env_var.hpp"
#include "support/temp_folder.hpp"

namespace brelto::git {
namespace {

using test_support::GitRepo;
using test_support::ScopedEnvVar;

// Each line is split at its first space into a key and a URL. A remote comes out only when the key
// is "remote.<name>.url" with a nonempty name and the trimmed URL is nonempty. The name is
// everything between "remote." and ".url", so "remote.a.b.url" gives "a.b". Spaces inside a URL
// are kept, and only its ends are trimmed.
TEST(ParseRemoteUrlLine, KeysAndUrls) {
  struct Case {
    const char* line;
    std::optional<GitRemote> remote;
  };
  const Case cases[] = {
      {"remote.origin.url https://example.invalid/a.git", GitRemote{"origin", "https://example.invalid/a.git"}},
      {"remote.a.b.url /srv/x  ", GitRemote{"a.b", "/srv/x"}},
      {"remote.x.url  spaced url ", GitRemote{"x", "spaced url"}},
      {"remote.origin.url", std::nullopt},    // a key printed without a value
      {"remote.origin.url   ", std::nullopt},  // an empty URL
      {"remote..url /srv/x", std::nullopt},   // no name
      {"remote.url /srv/x", std::nullopt},    // too short
      {"branch.main.url /srv/x", std::nullopt},
      {"remote.origin.pushurl /srv/x", std::nullopt},
      {"remote.my remote.url /srv/x", std::nullopt},  // a name with a space is cut at the space
  };
  // Streaming the line into the failure message lets a failing case name itself.
  for (const auto& c : cases) EXPECT_EQ(parse_remote_url_line(c.line), c.remote) << c.line;
}

// A repository with no remote is a success with an empty list rather than an error, and
// has_git_remote reports false for it.
TEST(ListGitRemotes, NoRemotesIsAnEmptyList) {
  GitRepo repo;
  auto remotes = list_git_remotes(repo.root());
  ASSERT_TRUE(remotes) << remotes.error();
  EXPECT_TRUE(remotes->empty());
  EXPECT_EQ(has_git_remote(repo.root()), Result<bool>(false));
}

TEST(ListGitRemotes, RemotesInGitsOrderTrimmedAndValidOnly) {
  GitRepo repo;
  repo.git({"remote", "add", "origin", "https://example.invalid/vault.git"});
  repo.git({"config", "remote.backup.url", "/srv/backup.git   "});
  // git accepts a remote name with a space. The parser then drops that remote, because its printed
  // key is cut at the space.
  repo.git({"config", "remote.my remote.url", "/srv/spaced.git"});
  // A key without a value ("url" alone in the file) prints no URL.
  repo.write(".git/config", test_support::read_text_file(repo / ".git/config") + "[remote \"bare\"]\n\turl\n");

  auto remotes = list_git_remotes(repo.root());
  ASSERT_TRUE(remotes) << remotes.error();
  // The remotes come in the order git prints them, which follows the file: origin before backup.
  // The spaces git kept after backup's URL are trimmed, and the spaced and bare remotes are left
  // out.
  EXPECT_EQ(*remotes, (std::vector<GitRemote>{{"origin", "https://example.invalid/vault.git"},
                                              {"backup", "/srv/backup.git"}}));
  EXPECT_EQ(has_git_remote(repo.root()), Result<bool>(true));
}

TEST(ListGitRemotes, BrokenConfigurationIsGitsError) {
  GitRepo repo;
  // An unclosed section header makes every git config call fail. The error carries git's own
  // message with its final line feed removed, and has_git_remote passes that same error on.
  repo.write(".git/config", "[core\nbroken");
  auto remotes = list_git_remotes(repo.root());
  ASSERT_FALSE(remotes);
  EXPECT_NE(remotes.error().find("bad config line"), std::string::npos) << remotes.error();
  EXPECT_NE(remotes.error().back(), '\n') << "trimmed";
  EXPECT_EQ(has_git_remote(repo.root()), Result<bool>(fail(remotes.error())));
}

TEST(CurrentBranchUpstream, TrackedBranch) {
  GitRepo repo;
  repo.commit_all("first");
  // No remote named origin exists. The upstream is built from the two config values alone: the
  // remote, the merge ref with "refs/heads/" removed, and "remote/branch".
  repo.git({"config", "branch.main.remote", "origin"});
  repo.git({"config", "branch.main.merge", "refs/heads/main"});
  EXPECT_EQ(current_git_branch(repo.root()), Result<std::optional<std::string>>(std::string("main")));
  EXPECT_EQ(current_branch_upstream(repo.root()),
            Result<std::optional<BranchUpstream>>(BranchUpstream{"origin", "main", "origin/main"}));
}

TEST(CurrentBranchUpstream, MergeValues) {
  struct Case {
    const char* merge;
    std::optional<BranchUpstream> upstream;
  };
  // Only a leading "refs/heads/" is stripped, and any other value is used whole. When nothing is
  // left after stripping, or the value is empty, there is no upstream.
  const Case cases[] = {
      {"refs/heads/trunk", BranchUpstream{"backup", "trunk", "backup/trunk"}},
      {"trunk", BranchUpstream{"backup", "trunk", "backup/trunk"}},  // used whole
      {"refs/tags/v1", BranchUpstream{"backup", "refs/tags/v1", "backup/refs/tags/v1"}},
      {"refs/heads/", std::nullopt},  // an empty branch
      {"", std::nullopt},
  };
  GitRepo repo;
  repo.commit_all("first");
  repo.git({"checkout", "-q", "-b", "feature"});
  repo.git({"config", "branch.feature.remote", "backup"});
  for (const auto& c : cases) {
    // Each round overwrites the merge value, while the remote stays "backup" for all the cases.
    repo.git({"config", "branch.feature.merge", c.merge});
    EXPECT_EQ(current_branch_upstream(repo.root()), Result<std::optional<BranchUpstream>>(c.upstream)) << c.merge;
  }
}

// An upstream needs both a remote and a merge value. With either one missing the result is an
// empty optional, not an error, and the message names the branch.
TEST(CurrentBranchUpstream, MissingPartsGiveNothingAndTheNoUpstreamText) {
  GitRepo repo;
  repo.commit_all("first");
  repo.git({"checkout", "-q", "-b", "feature"});
  const std::string text =
      "No upstream branch configured for 'feature'. Set a tracking branch with external Git tooling, then sync "
      "again in brelto.";

  EXPECT_EQ(current_branch_upstream(repo.root()), Result<std::optional<BranchUpstream>>(std::nullopt));
  EXPECT_EQ(upstream_error_message(repo.root()), Result<std::string>(text));
  repo.git({"config", "branch.feature.remote", "origin"});
  EXPECT_EQ(current_branch_upstream(repo.root()), Result<std::optional<BranchUpstream>>(std::nullopt));
  EXPECT_EQ(upstream_error_message(repo.root()), Result<std::string>(text));
  repo.git({"config", "--unset", "branch.feature.remote"});
  repo.git({"config", "branch.feature.merge", "refs/heads/feature"});
  EXPECT_EQ(current_branch_upstream(repo.root()), Result<std::optional<BranchUpstream>>(std::nullopt));
  // An empty remote counts as unset, just as git_config_get reports an empty value as nothing.
  repo.git({"config", "branch.feature.remote", ""});
  EXPECT_EQ(current_branch_upstream(repo.root()), Result<std::optional<BranchUpstream>>(std::nullopt));
}

TEST(CurrentBranchUpstream, DetachedHead) {
  GitRepo repo;
  repo.commit_all("first");
  repo.git({"config", "branch.main.remote", "origin"});
  repo.git({"config", "branch.main.merge", "refs/heads/main"});
  // The config for main stays in place, but once HEAD is detached there is no branch whose config
  // could apply, and the message changes to the detached text.
  repo.git({"checkout", "-q", "--detach"});
  EXPECT_EQ(current_git_branch(repo.root()), Result<std::optional<std::string>>(std::nullopt));
  EXPECT_EQ(current_branch_upstream(repo.root()), Result<std::optional<BranchUpstream>>(std::nullopt));
  EXPECT_EQ(upstream_error_message(repo.root()),
            Result<std::string>("This vault is in detached HEAD. Check out a branch and configure its upstream "
                                "before syncing in brelto."));
}

TEST(CurrentGitBranch, UnbornBranchHasItsName) {
  GitRepo repo;
  // Before the first commit HEAD points at a branch that does not exist yet, and its name is still
  // reported.
  EXPECT_EQ(current_git_branch(repo.root()), Result<std::optional<std::string>>(std::string("main")));
}

TEST(GitConfigGet, SetUnsetAndEmpty) {
  GitRepo repo;
  // Values are trimmed, and an empty value is reported the same way as a missing key.
  repo.git({"config", "brelto.value", " padded "});
  repo.git({"config", "brelto.empty", ""});
  EXPECT_EQ(git_config_get(repo.root(), "brelto.value"), Result<std::optional<std::string>>(std::string("padded")));
  EXPECT_EQ(git_config_get(repo.root(), "brelto.empty"), Result<std::optional<std::string>>(std::nullopt));
  EXPECT_EQ(git_config_get(repo.root(), "brelto.missing"), Result<std::optional<std::string>>(std::nullopt));
}

TEST(RemoteLookups, GitThatCannotStart) {
  GitRepo repo;
  // The program `git` is looked up along a PATH that holds nothing.
  ScopedEnvVar path("PATH", "/nonexistent-brelto-bin");
  const auto starts_with = [](const std::string& text, const std::string& start) {
    // rfind starting at position 0 can match only at the start of the text.
    return text.rfind(start, 0) == 0;
  };
  auto remotes = list_git_remotes(repo.root());
  ASSERT_FALSE(remotes);
  EXPECT_TRUE(starts_with(remotes.error(), "Failed to inspect git remotes: ")) << remotes.error();
  auto branch = current_git_branch(repo.root());
  ASSERT_FALSE(branch);
  EXPECT_TRUE(starts_with(branch.error(), "Failed to get branch: ")) << branch.error();
  auto upstream = current_branch_upstream(repo.root());
  ASSERT_FALSE(upstream);
  EXPECT_EQ(upstream.error(), branch.error());
  auto message = upstream_error_message(repo.root());
  ASSERT_FALSE(message);
  EXPECT_EQ(message.error(), branch.error());
  auto value = git_config_get(repo.root(), "user.name");
  ASSERT_FALSE(value);
  EXPECT_TRUE(starts_with(value.error(), "Failed to run git config: ")) << value.error();
}

TEST(ParentRepositoryMessage, OnlyBelowTheTop) {
  // The prefix is added only when the vault lies below the repository root, with a nonempty part
  // such as "notes". A vault at the root keeps the text as it is.
  GitVaultLocation top{"/v", "/v", ""};
  GitVaultLocation below{"/r/notes", "/r", "notes"};
  EXPECT_EQ(parent_repository_message(top, "Pushed to remote"), "Pushed to remote");
  EXPECT_EQ(parent_repository_message(below, "Pushed to remote"), "Parent repository: Pushed to remote");
}

}  // namespace
}  // namespace brelto::git
