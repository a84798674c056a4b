// A vault file's history against real repositories, the pathspec of a
// vault file, and the reading of one history line.

#include "git/git_history.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/git_wrapper.hpp"
#include "support/scoped_env_var.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnvVar;

// Keeps the entries' order, so comparing messages also checks that the list runs newest first.
std::vector<std::string> messages_of(const std::vector<FileHistoryEntry>& entries) {
  std::vector<std::string> messages;
  for (const auto& entry : entries) messages.push_back(entry.message);
  return messages;
}

// Twenty-three edits of the file and one commit that touches only other.md. The newest twenty
// commits of the file are edits 23 down to 4, and the other.md commit is not among them.
TEST(FileHistory, NewestTwentyCommitsOfTheFileNewestFirst) {
  testing::GitSettings settings;
  test_support::GitRepo repo;
  for (int i = 1; i <= 23; ++i) {
    repo.write("daily/été 1.md", "version " + std::to_string(i) + "\n");
    repo.commit_all("edit " + std::to_string(i));
    if (i == 5) {
      repo.write("other.md", "elsewhere\n");
      repo.commit_all("other file only");
    }
  }
  auto history = file_history(repo.root(), repo / "daily" / "été 1.md");
  ASSERT_TRUE(history) << history.error();
  ASSERT_EQ(history->size(), 20u);
  EXPECT_EQ(history->front().message, "edit 23");
  EXPECT_EQ(history->back().message, "edit 4");
  // The newest entry carries HEAD's full hash, and its short hash is a prefix of that hash.
  EXPECT_EQ(history->front().hash, repo.head());
  EXPECT_TRUE(repo.head().starts_with(history->front().short_hash));
  EXPECT_EQ(history->front().author, "t") << "the fixture's own commits";
}

// The history line splits on "|" into hash, short hash, author, date and message. The message
// takes everything after the fourth separator.
TEST(FileHistory, SubjectDateAndAuthorAsGitPrintsThem) {
  testing::GitSettings settings;
  test_support::GitRepo repo;
  repo.write("a.md", "1\n");
  repo.git({"add", "a.md"});
  repo.git({"commit", "-q", "--date=2024-01-02T03:04:05+01:00", "-m", "pipes | in | the subject"});
  repo.write("a.md", "2\n");
  repo.git({"add", "a.md"});
  repo.git({"commit", "-q", "--date=2024-01-02T03:04:05+01:00", "--author=Left|Right <lr@example.org>", "-m", "s"});

  auto history = file_history(repo.root(), repo / "a.md");
  ASSERT_TRUE(history) << history.error();
  ASSERT_EQ(history->size(), 2u);
  // A "|" in the author name shifts the parts: the date part holds the
  // rest of the name.
  EXPECT_EQ((*history)[0].author, "Left");
  // The date part holds the rest of the name, "Right", which is no date, so it reads as 0.
  EXPECT_EQ((*history)[0].date, 0);
  EXPECT_EQ((*history)[0].message, "2024-01-02T03:04:05+01:00|s");
  EXPECT_EQ((*history)[1].author, "t");
  // 03:04:05 at +01:00 is 02:04:05 UTC on 2024-01-02, that is 1704153600 + 7445 = 1704161045.
  EXPECT_EQ((*history)[1].date, 1704161045);
  // The pipes in a subject survive because the message is the last part.
  EXPECT_EQ((*history)[1].message, "pipes | in | the subject");
}

// The history has no --follow: the commit that created the file under its old name is missing.
TEST(FileHistory, RenamesAreNotFollowed) {
  testing::GitSettings settings;
  test_support::GitRepo repo;
  repo.write("old name.md", "a long enough body so that git sees a rename\n");
  repo.commit_all("created");
  repo.git({"mv", "old name.md", "new name.md"});
  repo.commit_all("renamed");
  repo.write("new name.md", "a long enough body so that git sees a rename\nmore\n");
  repo.commit_all("edited");

  auto history = file_history(repo.root(), repo / "new name.md");
  ASSERT_TRUE(history) << history.error();
  EXPECT_EQ(messages_of(*history), (std::vector<std::string>{"edited", "renamed"}));
}

// The name is taken literally: the commit that adds only ab.md, which the glob would match, is not
// listed.
TEST(FileHistory, NameLikeAPatternIsOnlyThatFile) {
  testing::GitSettings settings;
  test_support::GitRepo repo;
  repo.write("a*.md", "star\n");
  repo.commit_all("star");
  repo.write("ab.md", "other\n");
  repo.commit_all("other");

  auto history = file_history(repo.root(), repo / "a*.md");
  ASSERT_TRUE(history) << history.error();
  EXPECT_EQ(messages_of(*history), (std::vector<std::string>{"star"}));
}

// Neither a repository with no commits nor a file that was never committed is an error; both give
// an empty list.
TEST(FileHistory, NothingCommittedGivesAnEmptyList) {
  testing::GitSettings settings;
  test_support::GitRepo repo;
  repo.write("a.md", "a\n");
  auto empty_repository = file_history(repo.root(), repo / "a.md");
  ASSERT_TRUE(empty_repository) << empty_repository.error();
  EXPECT_TRUE(empty_repository->empty());

  repo.commit_all("first");
  repo.write("never.md", "b\n");
  auto never_committed = file_history(repo.root(), repo / "never.md");
  ASSERT_TRUE(never_committed) << never_committed.error();
  EXPECT_TRUE(never_committed->empty());
}

// The same relative path exists outside the vault. Only the vault's file is followed, so the
// "outside only" commit is not listed.
TEST(FileHistory, VaultInASubfolder) {
  testing::GitSettings settings;
  test_support::GitRepo repo;
  repo.write("notes/daily/today.md", "a\n");
  repo.write("daily/today.md", "outside the vault, same relative path\n");
  repo.commit_all("first");
  repo.write("daily/today.md", "changed outside\n");
  repo.commit_all("outside only");

  auto resolved = resolve_vault_file_pathspec(repo / "notes", repo / "notes" / "daily" / "today.md");
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_EQ(resolved->pathspec, "notes/daily/today.md");
  EXPECT_EQ(resolved->relative, "daily/today.md");
  // The workspace top is compared canonically, so links in the temp path do not matter.
  EXPECT_EQ(resolved->workspace.top, fs::canonical(repo.root()));

  auto history = file_history(repo / "notes", repo / "notes" / "daily" / "today.md");
  ASSERT_TRUE(history) << history.error();
  EXPECT_EQ(messages_of(*history), (std::vector<std::string>{"first"}));
}

TEST(FileHistory, PathspecOfAVaultFile) {
  testing::GitSettings settings;
  test_support::GitRepo repo;
  fs::create_directories(repo / "notes");
  struct Case {
    fs::path vault;
    fs::path file;
    std::string pathspec;
  };
  // The pathspec is the file's path relative to the repository top. When the vault itself is
  // passed as the file, the pathspec is the vault's own prefix.
  for (const Case& c : {
           Case{repo.root(), repo / "daily/today.md", "daily/today.md"},
           Case{repo / "notes", repo / "notes/daily/today.md", "notes/daily/today.md"},
           Case{repo / "notes", repo / "notes", "notes"},
           Case{repo / "notes", fs::path((repo / "notes").string() + "/a/./../b.md"), "notes/a/b.md"},
       }) {
    auto resolved = resolve_vault_file_pathspec(c.vault, c.file);
    ASSERT_TRUE(resolved) << resolved.error();
    EXPECT_EQ(resolved->pathspec, c.pathspec) << c.file;
  }
}

TEST(FileHistory, Failures) {
  testing::GitSettings settings;
  test_support::GitRepo repo;
  repo.write("a.md", "a\n");
  repo.commit_all("first");

  const fs::path outside = repo.root().parent_path() / "elsewhere.md";
  EXPECT_EQ(file_history(repo.root(), outside).error(),
            "File " + outside.string() + " is not inside vault " + repo.root().string());
  // A missing vault gives this fixed error text, not a sentence.
  EXPECT_EQ(file_history(repo / "missing", repo / "missing" / "a.md").error(), "invalid_vault");
  test_support::TempFolder plain{"brelto-history-none"};
  {
    ScopedEnvVar ceiling("GIT_CEILING_DIRECTORIES", plain.path().parent_path().string());
    EXPECT_EQ(file_history(plain.path(), plain / "a.md").error(), "Vault is not inside a Git work tree");
  }
  {
    // A git that fails otherwise: its standard error, untrimmed.
    test_support::TempFolder folder{"brelto-history-git"};
    testing::GitSettings failing;
    // The script fails only when its arguments contain " log " and otherwise runs the real git.
    // The workspace lookup therefore succeeds and only the log step fails.
    std::string body = "case \"$*\" in *' log '*) printf 'fatal: broken\\n' >&2; exit 128;; esac\nexec '" +
                       testing::real_git_program().string() + "' \"$@\"\n";
    failing.use_program(test_support::write_script(folder / "git", body).string());
    // Git's standard error is kept untrimmed, trailing newline included.
    EXPECT_EQ(file_history(repo.root(), repo / "a.md").error(), "git log failed: fatal: broken\n");
  }
}

// Entries are built as hash, short hash, message, author, date. Four parts without a fifth
// separator are refused, while an empty message after a trailing "|" is accepted. Spaces are kept,
// and an unreadable date gives 0. At -02:30, 03:04:05 is 05:34:05 UTC, so 1704153600 + 20045 =
// 1704173645.
TEST(FileHistory, ReadingOneLine) {
  struct Case {
    std::string line;
    std::optional<FileHistoryEntry> entry;
  };
  for (const Case& c : {
           Case{"", std::nullopt},
           Case{"h|s|a|2024-01-02T03:04:05Z", std::nullopt},
           Case{"h|s|a|2024-01-02T03:04:05Z|", FileHistoryEntry{"h", "s", "", "a", 1704164645}},
           Case{"h|s| a |not a date| x | y ", FileHistoryEntry{"h", "s", " x | y ", " a ", 0}},
           Case{"h|s|a|2024-01-02T03:04:05-02:30|m", FileHistoryEntry{"h", "s", "m", "a", 1704173645}},
       }) {
    EXPECT_EQ(parse_file_history_line(c.line), c.entry) << c.line;
  }
}

}  // namespace
}  // namespace brelto::git
