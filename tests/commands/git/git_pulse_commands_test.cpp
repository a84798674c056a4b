// get_vault_pulse, git_file_url and get_last_commit_info through their
// command bodies, in registered vaults that are real repositories.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commands/command_fixture.hpp"
#include "support/temp_folder.hpp"

namespace brelto::commands::testing {
namespace {

class GitPulseCommands : public CommandTest {
 protected:
  // Two commits: the first adds a note and a PNG, the second changes only the note. The pulse
  // replies can then show one "added" entry and one "modified" entry.
  GitPulseCommands() {
    use(Vaults::kBoth);
    repo_.write("daily/my-day.md", "one\n");
    repo_.write("pic.png", "png\n");
    repo_.git({"add", "-A"});
    repo_.git({"commit", "-q", "--date=2024-01-02T03:04:05Z", "-m", "first"});
    first_ = repo_.head();
    repo_.write("daily/my-day.md", "two\n");
    repo_.git({"add", "-A"});
    repo_.git({"commit", "-q", "--date=2024-01-02T03:04:05Z", "-m", "second"});
    second_ = repo_.head();
  }
  // Asks git for the abbreviation instead of cutting the hash to a fixed length, so the expected
  // short hash uses whatever length git chooses. The trailing newlines from rev-parse are
  // stripped.
  std::string short_of(const std::string& hash) const {
    std::string text = repo_.git({"rev-parse", "--short", hash});
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // Builds one expected pulse entry. Only the note appears in files, even in the first commit, and
  // the added and modified counts are 1/0 or 0/1 depending on status. The title "my day" is
  // derived from the file name "my-day.md".
  std::string pulse_entry(const std::string& hash, const std::string& message, const std::string& status,
                          const std::string& github) const {
    const bool added = status == "added";
    // github is pasted in as raw JSON, so callers pass "null" or an already quoted URL.
    return "{\"hash\":\"" + hash + "\",\"shortHash\":\"" + short_of(hash) + "\",\"message\":\"" + message +
           "\",\"author\":\"t\",\"date\":1704164645,\"githubUrl\":" + github +
           ",\"files\":[{\"path\":\"daily/my-day.md\",\"status\":\"" + status +
           "\",\"title\":\"my day\"}],\"added\":" + (added ? "1" : "0") + ",\"modified\":" + (added ? "0" : "1") +
           ",\"deleted\":0}";
  }

  test_support::ScopedEnvVar ceiling_{"GIT_CEILING_DIRECTORIES", tmp_.path().parent_path().string()};
  test_support::GitRepo repo_{active_};
  std::string first_;
  std::string second_;
};

TEST_F(GitPulseCommands, VaultPulseReply) {
  const std::string a = active_.string();
  // Without a remote, githubUrl is null. Entries come newest first.
  EXPECT_EQ(run("get_vault_pulse", {{"vaultPath", a}}),
            "[" + pulse_entry(second_, "second", "modified", "null") + "," +
                pulse_entry(first_, "first", "added", "null") + "]");
  // With a GitHub https remote, each entry gets a commit URL built from the remote with its ".git"
  // removed.
  repo_.git({"remote", "add", "origin", "https://github.com/team/notes.git"});
  // Skipping the newest commit and taking one leaves only the first commit.
  EXPECT_EQ(run("get_vault_pulse", {{"vaultPath", a}, {"limit", 1}, {"skip", 1}}),
            "[" + pulse_entry(first_, "first", "added", "\"https://github.com/team/notes/commit/" + first_ + "\"") +
                "]");
  // A null limit is accepted as if absent. A skip of 5 goes past both commits, so the list is
  // empty.
  EXPECT_EQ(run("get_vault_pulse", {{"vaultPath", a}, {"limit", nullptr}, {"skip", 5}}), "[]");
  // other_ is a registered vault with no repository: an error, not an empty list.
  EXPECT_EQ(run("get_vault_pulse", {{"vaultPath", other_.string()}}),
            Result<std::string>(fail("Not a git repository")));

  test_support::GitRepo empty{other_};
  // Once other_ is a repository with no commits, the reply is an empty list instead of the error.
  EXPECT_EQ(run("get_vault_pulse", {{"vaultPath", other_.string()}}), "[]");

  // A negative limit is rejected while the arguments are parsed.
  auto negative = run("get_vault_pulse", {{"vaultPath", a}, {"limit", -1}});
  ASSERT_FALSE(negative);
  EXPECT_TRUE(negative.error().starts_with("invalid args `limit` for command `get_vault_pulse`")) << negative.error();
}

TEST_F(GitPulseCommands, FileUrlReply) {
  const std::string a = active_.string();
  const std::string file = (active_ / "daily" / "my-day.md").string();
  // Without a remote there is no URL to build, so the reply is null.
  EXPECT_EQ(run("git_file_url", {{"vaultPath", a}, {"path", file}}), "null") << "no remote";
  // An scp-style SSH remote on a non-GitHub host becomes an https URL using the "/-/blob/main/"
  // form, followed by the path inside the repository.
  repo_.git({"remote", "add", "origin", "git@gitlab.example.org:team/notes.git"});
  EXPECT_EQ(run("git_file_url", {{"vaultPath", a}, {"path", file}}),
            "\"https://gitlab.example.org/team/notes/-/blob/main/daily/my-day.md\"");
  // The vault folder itself names no file, so the reply is null rather than an error.
  EXPECT_EQ(run("git_file_url", {{"vaultPath", a}, {"path", a}}), "null");
  const std::string outside = (outside_ / "x.md").string();
  EXPECT_EQ(run("git_file_url", {{"vaultPath", a}, {"path", outside}}),
            Result<std::string>(fail("File " + outside + " is not inside vault " + a)));
  // Unlike the pulse, a vault that is not in a work tree gets null here, not a failure.
  EXPECT_EQ(run("git_file_url", {{"vaultPath", other_.string()}, {"path", (other_ / "o.md").string()}}), "null")
      << "a vault outside any work tree";
}

TEST_F(GitPulseCommands, LastCommitInfoReply) {
  // Without a remote the short hash is still reported and commitUrl is null.
  EXPECT_EQ(run("get_last_commit_info", {{"vaultPath", active_.string()}}),
            "{\"shortHash\":\"" + short_of(second_) + "\",\"commitUrl\":null}");
  // An SSH GitHub remote is turned into an https commit URL for the head commit.
  repo_.git({"remote", "add", "origin", "git@github.com:team/notes.git"});
  EXPECT_EQ(run("get_last_commit_info", {{"vaultPath", active_.string()}}),
            "{\"shortHash\":\"" + short_of(second_) + "\",\"commitUrl\":\"https://github.com/team/notes/commit/" +
                second_ + "\"}");
  // No repository gives an error, while a repository without commits (next lines) gives null.
  EXPECT_EQ(run("get_last_commit_info", {{"vaultPath", other_.string()}}),
            Result<std::string>(fail("Not a git repository")));
  test_support::GitRepo empty{other_};
  EXPECT_EQ(run("get_last_commit_info", {{"vaultPath", other_.string()}}), "null");

  auto missing = run("get_last_commit_info", json::Value::object());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            dispatch::invalid_args_error("vaultPath", "get_last_commit_info",
                                         dispatch::missing_key_cause("get_last_commit_info", "vaultPath")));
}

}  // namespace
}  // namespace brelto::commands::testing
