// git_remote_status, git_pull and git_push through their command bodies,
// in a registered vault whose repository tracks a bare repository of the
// test.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "commands/command_fixture.hpp"
#include "support/temp_folder.hpp"
#include "support/vault_marks.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;

// Links the vault's repository to a bare repository in outside_, plus a second clone ("seed") that
// can push commits the vault has not seen.
class GitRemoteCommands : public CommandTest {
 protected:
  GitRemoteCommands() {
    use(Vaults::kBoth);
    // The bare repository's branch is main, so the vault's push and the seed's clone agree on the
    // branch name.
    test_support::run_git(tmp_.path(), {"init", "-q", "--bare", "-b", "main", remote_.string()});
    repo_.write("base.md", "base\n");
    repo_.commit_all("base");
    repo_.git({"remote", "add", "origin", remote_.string()});
    // -u sets origin/main as upstream, which the status replies report as "upstream".
    repo_.git({"push", "-q", "-u", "origin", "main"});
    test_support::run_git(tmp_.path(), {"clone", "-q", remote_.string(), (outside_ / "seed").string()});
    // seed_ is optional because it can only be created after the clone exists, inside the
    // constructor body.
    seed_.emplace(outside_ / "seed");
  }

  // A commit that reaches the remote from elsewhere.
  void push_from_elsewhere(const std::string& file, const std::string& text) {
    // Pulling first lets this push fast-forward even after the vault has pushed commits the seed
    // has not seen.
    seed_->git({"pull", "-q", "--no-rebase", "origin", "main"});
    seed_->write(file, text);
    seed_->commit_all("elsewhere");
    // HEAD:main pushes the seed's current commit to the remote's main branch.
    seed_->git({"push", "-q", "origin", "HEAD:main"});
  }

  Result<std::string> on_vault(std::string_view command, const fs::path& vault) {
    return run(command, {{"vaultPath", vault.string()}});
  }

  test_support::ScopedEnvVar ceiling_{"GIT_CEILING_DIRECTORIES", tmp_.path().parent_path().string()};
  // Declared before repo_ and seed_, so the path is set when the constructor uses it.
  fs::path remote_ = outside_ / "remote.git";
  test_support::GitRepo repo_{active_};
  std::optional<test_support::GitRepo> seed_;
};

TEST_F(GitRemoteCommands, RemoteStatusReply) {
  repo_.write("local.md", "local\n");
  repo_.commit_all("local");
  push_from_elsewhere("remote.md", "remote\n");
  const std::string a = active_.string();
  // Without a fetch, the remote-tracking ref is stale: the local commit counts as ahead 1, and the
  // remote commit is not yet behind.
  EXPECT_EQ(run("git_remote_status", {{"vaultPath", a}}),
            R"({"branch":"main","ahead":1,"behind":0,"hasRemote":true,"hasUpstream":true,"upstream":"origin/main"})");
  // A null fetch behaves like an absent one.
  EXPECT_EQ(run("git_remote_status", {{"vaultPath", a}, {"fetch", nullptr}}),
            R"({"branch":"main","ahead":1,"behind":0,"hasRemote":true,"hasUpstream":true,"upstream":"origin/main"})");
  // Fetching updates origin/main, so the remote's new commit now counts as behind 1.
  EXPECT_EQ(run("git_remote_status", {{"vaultPath", a}, {"fetch", true}}),
            R"({"branch":"main","ahead":1,"behind":1,"hasRemote":true,"hasUpstream":true,"upstream":"origin/main"})");
  // The other registered vault is in no repository.
  EXPECT_EQ(run("git_remote_status", {{"vaultPath", other_.string()}, {"fetch", true}}),
            R"({"branch":"","ahead":0,"behind":0,"hasRemote":false,"hasUpstream":false,"upstream":null})");

  // A string where a boolean is expected fails while the arguments are parsed.
  auto text = run("git_remote_status", {{"vaultPath", a}, {"fetch", "yes"}});
  ASSERT_FALSE(text);
  EXPECT_TRUE(text.error().starts_with("invalid args `fetch` for command `git_remote_status`")) << text.error();
  auto missing = run("git_remote_status", json::Value::object());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), dispatch::invalid_args_error("vaultPath", "git_remote_status",
                                                          dispatch::missing_key_cause("git_remote_status",
                                                                                      "vaultPath")));
}

TEST_F(GitRemoteCommands, PullReplyAndMarks) {
  EXPECT_EQ(on_vault("git_pull", active_),
            R"({"status":"up_to_date","message":"Already up to date","updatedFiles":[],"conflictFiles":[]})");
  // The marks taken after the push drop earlier ones, so only the pull's marks are compared below.
  push_from_elsewhere("daily/new note.md", "new\n");
  (void)test_support::take_vault_marks(active_);
  // The single new file is listed relative to the vault, and marked both as a path and as a note
  // key.
  EXPECT_EQ(on_vault("git_pull", active_),
            R"j({"status":"updated","message":"1 vault file(s) updated","updatedFiles":["daily/new note.md"],)j"
            R"("conflictFiles":[]})");
  EXPECT_EQ(test_support::read_text_file(active_ / "daily/new note.md"), "new\n");
  EXPECT_EQ(test_support::take_vault_marks(active_),
            test_support::expected_marks({active_ / "daily/new note.md"}, {"daily/new note.md"}));

  // The vault and the seed both change base.md from the same base, so the next pull conflicts on
  // it.
  repo_.write("base.md", "mine\n");
  repo_.commit_all("mine");
  push_from_elsewhere("base.md", "theirs\n");
  EXPECT_EQ(on_vault("git_pull", active_),
            R"j({"status":"conflict","message":"Merge conflict in 1 file(s)","updatedFiles":[],)j"
            R"("conflictFiles":["base.md"]})");
  // other_ has no repository. That is reported as status no_remote inside a normal reply, not as a
  // failed command.
  EXPECT_EQ(on_vault("git_pull", other_),
            R"({"status":"no_remote","message":"No remote configured","updatedFiles":[],"conflictFiles":[]})");
}

TEST_F(GitRemoteCommands, PushReply) {
  repo_.write("a.md", "a\n");
  const std::string head = repo_.commit_all("a");
  EXPECT_EQ(on_vault("git_push", active_), R"({"status":"ok","message":"Pushed to remote"})");
  // The remote's main must now be the vault's head, which proves the push happened. commit_all
  // returns the hash without a newline.
  EXPECT_EQ(test_support::run_git(remote_, {"rev-parse", "main"}).stdout_text, head + "\n");

  push_from_elsewhere("b.md", "b\n");
  repo_.write("c.md", "c\n");
  repo_.commit_all("c");
  // The remote holds a commit the vault lacks, so the push is rejected with advice to pull first.
  EXPECT_EQ(on_vault("git_push", active_),
            R"({"status":"rejected","message":"Push rejected: remote has new commits. Pull first, then push."})");
  // Detaching HEAD leaves no branch to push. The reply is an error status, not a failed command.
  repo_.git({"checkout", "-q", "--detach"});
  EXPECT_EQ(on_vault("git_push", active_),
            R"({"status":"error","message":"This vault is in detached HEAD. Check out a branch and configure its )"
            R"(upstream before syncing in brelto."})");
  EXPECT_EQ(on_vault("git_push", other_), R"({"status":"no_remote","message":"No remote configured"})");
}

}  // namespace
}  // namespace brelto::commands::testing
