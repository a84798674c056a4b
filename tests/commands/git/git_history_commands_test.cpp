// get_file_history and the three diffs through their command bodies, in a
// registered vault that is a real repository.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commands/command_fixture.hpp"
#include "support/temp_folder.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;

// Builds a repository inside the active vault with two commits that both touch "daily/a b.md", so
// the history and diff commands have one earlier and one later version of the same note to
// compare.
class GitHistoryCommands : public CommandTest {
 protected:
  GitHistoryCommands() {
    use(Vaults::kBoth);
    repo_.write("daily/a b.md", "one\n");
    repo_.git({"add", "-A"});
    // The fixed --date gives both commits the same timestamp, which keeps the date field of the
    // reply the same on every run.
    repo_.git({"commit", "-q", "--date=2024-01-02T03:04:05Z", "-m", "first"});
    first_ = repo_.head();
    repo_.write("daily/a b.md", "two\n");
    repo_.git({"add", "-A"});
    repo_.git({"commit", "-q", "--date=2024-01-02T03:04:05Z", "-m", "second"});
    second_ = repo_.head();
  }
  static std::string json_text(const std::string& text) { return json::Value(text).dump(); }

  // The ceiling stops git's upward search at the temp folder's parent, so no enclosing repository
  // can answer. It is declared before repo_, so it is already set when repo_ runs git.
  test_support::ScopedEnvVar ceiling_{"GIT_CEILING_DIRECTORIES", tmp_.path().parent_path().string()};
  test_support::GitRepo repo_{active_};
  std::string first_;
  std::string second_;
};

TEST_F(GitHistoryCommands, FileHistoryReply) {
  const std::string file = (active_ / "daily" / "a b.md").string();
  auto reply = run("get_file_history", {{"vaultPath", active_.string()}, {"path", file}});
  ASSERT_TRUE(reply) << reply.error();
  // History comes newest first. The short hash is the first seven characters, and the date is the
  // epoch seconds of the --date given above.
  EXPECT_EQ(*reply, "[{\"hash\":\"" + second_ + "\",\"shortHash\":\"" + second_.substr(0, 7) +
                        "\",\"message\":\"second\",\"author\":\"t\",\"date\":1704164645},{\"hash\":\"" + first_ +
                        "\",\"shortHash\":\"" + first_.substr(0, 7) +
                        "\",\"message\":\"first\",\"author\":\"t\",\"date\":1704164645}]");
  // A path outside the vault is refused before git runs, and the message names both the file and
  // the vault.
  const std::string outside = (outside_ / "x.md").string();
  EXPECT_EQ(run("get_file_history", {{"vaultPath", active_.string()}, {"path", outside}}),
            Result<std::string>(fail("File " + outside + " is not inside vault " + active_.string())));
}

TEST_F(GitHistoryCommands, DiffReplies) {
  const std::string a = active_.string();
  const std::string file = (active_ / "daily" / "a b.md").string();
  auto commit = run("get_commit_diff", {{"vaultPath", a}, {"commitHash", second_}});
  ASSERT_TRUE(commit) << commit.error();
  auto at_commit = run("get_file_diff_at_commit", {{"vaultPath", a}, {"path", file}, {"commitHash", second_}});
  ASSERT_TRUE(at_commit) << at_commit.error();
  // The second commit changed only this one file, so the whole commit's patch and the file's patch
  // at that commit must be the same text.
  EXPECT_EQ(*commit, *at_commit) << "one file changed: the same patch";
  // The reply is a JSON string, so the patch's newlines show up as the escaped characters \n.
  EXPECT_NE(commit->find("-one\\n+two\\n"), std::string::npos) << *commit;

  // The first commit has no parent, so the file appears as new against /dev/null. The name with a
  // space stays unquoted in the headers, and the patch ends without a trailing newline.
  EXPECT_EQ(run("get_file_diff_at_commit", {{"vaultPath", a}, {"path", file}, {"commitHash", first_}}),
            json_text("diff --git a/daily/a b.md b/daily/a b.md\nnew file\n--- /dev/null\n+++ b/daily/a b.md\n"
                      "@@ -0,0 +1,1 @@\n+one"));
  // With a clean working tree the working diff is the empty JSON string.
  EXPECT_EQ(run("get_file_diff", {{"vaultPath", a}, {"path", file}}), "\"\"");
  repo_.write("daily/a b.md", "three\n");
  auto working = run("get_file_diff", {{"vaultPath", a}, {"path", file}});
  ASSERT_TRUE(working) << working.error();
  EXPECT_NE(working->find("-two\\n+three\\n"), std::string::npos) << *working;

  // "HEAD" and the three-letter "abc" are both refused with the same message. Only real commit
  // hashes get through to git.
  EXPECT_EQ(run("get_commit_diff", {{"vaultPath", a}, {"commitHash", "HEAD"}}),
            Result<std::string>(fail("Invalid commit hash")));
  EXPECT_EQ(run("get_file_diff_at_commit", {{"vaultPath", a}, {"path", file}, {"commitHash", "abc"}}),
            Result<std::string>(fail("Invalid commit hash")));
}

TEST_F(GitHistoryCommands, ArgumentShapes) {
  auto missing = run("get_file_diff_at_commit", {{"vaultPath", active_.string()}, {"path", "x"}});
  ASSERT_FALSE(missing);
  // The expected text comes from the dispatch helpers themselves, so this pins the exact wording
  // of a missing-key error.
  EXPECT_EQ(missing.error(), dispatch::invalid_args_error("commitHash", "get_file_diff_at_commit",
                                                          dispatch::missing_key_cause("get_file_diff_at_commit",
                                                                                      "commitHash")));
  // A number where a path string is expected fails while the arguments are parsed. Only the prefix
  // is checked, because the rest of the message is the parser's own.
  auto number = run("get_file_history", {{"vaultPath", active_.string()}, {"path", 3}});
  ASSERT_FALSE(number);
  EXPECT_TRUE(number.error().starts_with("invalid args `path` for command `get_file_history`")) << number.error();
}

}  // namespace
}  // namespace brelto::commands::testing
