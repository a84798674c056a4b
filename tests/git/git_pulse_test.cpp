// The vault pulse against real repositories (paging, a vault in a
// subfolder, renames, names git would otherwise quote), and the reading of
// the log output and its restriction to the vault's notes.

#include "git/git_pulse.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/git_wrapper.hpp"
#include "support/scoped_env_var.hpp"
#include "support/temp_folder.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> pulse_messages(const std::vector<VaultPulseCommit>& commits) {
  std::vector<std::string> messages;
  for (const auto& commit : commits) messages.push_back(commit.message);
  return messages;
}

VaultPulseFile pulse_file(std::string path, std::string status, std::string title) {
  return {std::move(path), std::move(status), std::move(title)};
}

TEST(VaultPulse, CommitsWithTheirNotesNewestFirst) {
  testing::GitSettings settings;
  test_support::GitRepo repo;
  repo.write("Daily/my-day.md", "1\n");
  repo.write("b.md", "b\n");
  repo.write("image.png", "png\n");
  repo.git({"add", "-A"});
  repo.git({"commit", "-q", "--date=2024-01-02T03:04:05+01:00", "-m", "first | with bars"});
  const std::string first = repo.head();
  repo.write("image.png", "png 2\n");
  repo.commit_all("only an image");
  repo.write("Daily/my-day.md", "2\n");
  repo.git({"rm", "-q", "b.md"});
  repo.write("c.MD", "upper case ending\n");
  repo.write("new-note.md", "n\n");
  const std::string second = repo.commit_all("second");

  auto pulse = vault_pulse(repo.root(), std::nullopt, std::nullopt);
  ASSERT_TRUE(pulse) << pulse.error();
  ASSERT_EQ(pulse_messages(*pulse), (std::vector<std::string>{"second", "first | with bars"}));
  const VaultPulseCommit& newest = (*pulse)[0];
  EXPECT_EQ(newest.hash, second);
  EXPECT_TRUE(second.starts_with(newest.short_hash));
  EXPECT_EQ(newest.author, "t");
  EXPECT_EQ(newest.github_url, std::nullopt) << "no remote";
  EXPECT_EQ(newest.files, (std::vector<VaultPulseFile>{pulse_file("Daily/my-day.md", "modified", "my day"),
                                                       pulse_file("b.md", "deleted", "b"),
                                                       pulse_file("new-note.md", "added", "new note")}));
  EXPECT_EQ(newest.added, 1u);
  EXPECT_EQ(newest.modified, 1u);
  EXPECT_EQ(newest.deleted, 1u);
  const VaultPulseCommit& oldest = (*pulse)[1];
  EXPECT_EQ(oldest.hash, first);
  EXPECT_EQ(oldest.date, 1704161045);
  EXPECT_EQ(oldest.added, 2u);
  EXPECT_EQ(oldest.modified + oldest.deleted, 0u);

  repo.git({"remote", "add", "origin", "git@github.com:team/notes.git"});
  pulse = vault_pulse(repo.root(), 1, std::nullopt);
  ASSERT_TRUE(pulse) << pulse.error();
  ASSERT_EQ(pulse->size(), 1u);
  EXPECT_EQ(pulse->front().github_url, "https://github.com/team/notes/commit/" + second);
}

TEST(VaultPulse, LimitAndSkipCountTheCommitsGitLists) {
  testing::GitSettings settings;
  test_support::GitRepo repo;
  for (int i = 1; i <= 24; ++i) {
    // Every fifth commit changes no note: git still counts it.
    repo.write(i % 5 == 0 ? "data.txt" : "note.md", std::to_string(i) + "\n");
    repo.commit_all("c" + std::to_string(i));
  }
  auto all = vault_pulse(repo.root(), std::nullopt, std::nullopt);
  ASSERT_TRUE(all) << all.error();
  // The newest 20 commits (c5 .. c24), four of them without notes.
  ASSERT_EQ(all->size(), 16u);
  EXPECT_EQ(all->front().message, "c24");
  EXPECT_EQ(all->back().message, "c6");

  auto none = vault_pulse(repo.root(), 0, std::nullopt);
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->empty());

  std::vector<std::string> paged;
  for (std::uint64_t skip = 0; skip < 30; skip += 7) {
    auto page = vault_pulse(repo.root(), 7, skip);
    ASSERT_TRUE(page) << page.error();
    EXPECT_LE(page->size(), 7u);
    for (const auto& message : pulse_messages(*page)) paged.push_back(message);
  }
  std::vector<std::string> expected;
  for (int i = 24; i >= 1; --i) {
    if (i % 5 != 0) expected.push_back("c" + std::to_string(i));
  }
  EXPECT_EQ(paged, expected) << "no commit repeated or missed across pages";
}

TEST(VaultPulse, VaultInASubfolder) {
  testing::GitSettings settings;
  test_support::GitRepo repo;
  repo.write("notes/Daily/my-day.md", "1\n");
  repo.write("notes.md", "beside\n");
  repo.write("notesX/a.md", "sibling\n");
  repo.commit_all("mixed");
  repo.write("notes.md", "beside 2\n");
  repo.write("notesX/a.md", "sibling 2\n");
  repo.commit_all("outside only");
  repo.write("notes/Daily/my-day.md", "2\n");
  repo.commit_all("inside");

  auto pulse = vault_pulse(repo / "notes", std::nullopt, std::nullopt);
  ASSERT_TRUE(pulse) << pulse.error();
  ASSERT_EQ(pulse_messages(*pulse), (std::vector<std::string>{"inside", "mixed"}));
  EXPECT_EQ((*pulse)[1].files, (std::vector<VaultPulseFile>{pulse_file("Daily/my-day.md", "added", "my day")}));
  EXPECT_EQ((*pulse)[1].added, 1u);
}

TEST(VaultPulse, MovesAreLeftOutAndNamesComeAsTheyAre) {
  testing::GitSettings settings;
  test_support::GitRepo repo;
  const std::string body = "a body long enough for git to see the move as a rename\n";
  repo.write("old name.md", body);
  repo.commit_all("created");
  repo.git({"mv", "old name.md", "new name.md"});
  repo.commit_all("moved");
  // Names git quotes in its line output: non-ASCII, tab, line feed, quote,
  // "|", and a leading space.
  const std::vector<std::string> odd = {"été.md", "tab\there.md", "line\nfeed.md", "quo\"te.md", "a|b.md",
                                        " lead.md"};
  for (const auto& name : odd) repo.write(name, "x\n");
  repo.commit_all("odd names");

  auto pulse = vault_pulse(repo.root(), std::nullopt, std::nullopt);
  ASSERT_TRUE(pulse) << pulse.error();
  ASSERT_EQ(pulse_messages(*pulse), (std::vector<std::string>{"odd names", "created"}));
  std::vector<std::string> paths;
  for (const auto& file : pulse->front().files) paths.push_back(file.path);
  std::vector<std::string> sorted_odd = odd;
  std::sort(sorted_odd.begin(), sorted_odd.end());
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, sorted_odd);
}

TEST(VaultPulse, EmptyRepositoryAndFailures) {
  testing::GitSettings settings;
  test_support::GitRepo repo;
  auto empty = vault_pulse(repo.root(), std::nullopt, std::nullopt);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->empty());

  EXPECT_EQ(vault_pulse(repo / "missing", std::nullopt, std::nullopt).error(), "invalid_vault");
  test_support::TempFolder plain{"brelto-pulse-none"};
  {
    test_support::ScopedEnvVar ceiling("GIT_CEILING_DIRECTORIES", plain.path().parent_path().string());
    EXPECT_EQ(vault_pulse(plain.path(), std::nullopt, std::nullopt).error(), "Not a git repository");
  }
  repo.write("a.md", "a\n");
  repo.commit_all("first");
  test_support::TempFolder folder{"brelto-pulse-git"};
  testing::GitSettings failing;
  failing.use_program(test_support::write_script(folder / "git",
                                                 "case \"$*\" in *' log '*) printf 'fatal: broken\\n' >&2; exit "
                                                 "128;; esac\nexec '" +
                                                     testing::real_git_program().string() + "' \"$@\"\n")
                          .string());
  EXPECT_EQ(vault_pulse(repo.root(), std::nullopt, std::nullopt).error(), "git log failed: fatal: broken\n");
}

TEST(VaultPulse, ReadingTheLog) {
  using namespace std::string_literals;
  const std::string h1 = "1111|11|Ann|2024-01-02T03:04:05Z|subject | with bar";
  const std::string output = h1 + "\nA\0a.md\0M\0\"quoted\".md\0R100\0from.md\0to.md\0\0"s +
                             "2222|22|Bob|not a date|second\nD\0gone.md\0\0"s +
                             "bad header\nM\0dropped.md\0\0"s +
                             "3333|33|Cy|2024-01-02T03:04:05Z|no files\0"s +
                             "4444|44|Di|2024-01-02T03:04:05Z|last\nX\0x.md\0"s;
  auto commits = parse_vault_pulse_log(output, std::string("https://github.com/t/n"));
  ASSERT_EQ(commits.size(), 4u);
  EXPECT_EQ(commits[0].hash, "1111");
  EXPECT_EQ(commits[0].short_hash, "11");
  EXPECT_EQ(commits[0].author, "Ann");
  EXPECT_EQ(commits[0].date, 1704164645);
  EXPECT_EQ(commits[0].message, "subject | with bar");
  EXPECT_EQ(commits[0].github_url, "https://github.com/t/n/commit/1111");
  EXPECT_EQ(commits[0].files, (std::vector<VaultPulseFile>{pulse_file("a.md", "added", ""),
                                                           pulse_file("\"quoted\".md", "modified", ""),
                                                           pulse_file("to.md", "modified", "")}));
  EXPECT_EQ(commits[1].date, 0) << "a date that does not parse";
  EXPECT_EQ(commits[1].files, (std::vector<VaultPulseFile>{pulse_file("gone.md", "deleted", "")}));
  EXPECT_EQ(commits[2].message, "no files");
  EXPECT_TRUE(commits[2].files.empty());
  EXPECT_EQ(commits[3].files, (std::vector<VaultPulseFile>{pulse_file("x.md", "modified", "")}));
  EXPECT_TRUE(parse_vault_pulse_log("", std::nullopt).empty());
  EXPECT_EQ(parse_vault_pulse_log("5|5|E|x|s\nA\0a.md\0"s, std::nullopt).front().github_url, std::nullopt);
}

TEST(VaultPulse, RestrictingToTheVault) {
  VaultPulseCommit commit;
  commit.message = "m";
  commit.files = {pulse_file("notes/Daily/my-day.md", "modified", ""), pulse_file("notes\\win-style.md", "added", ""),
                  pulse_file("notes.md", "added", ""),                   pulse_file("notesX/a.md", "added", ""),
                  pulse_file("notes/", "added", ""),                     pulse_file("notes/.md", "deleted", ""),
                  pulse_file("notes/UPPER.MD", "added", ""),             pulse_file("notes/pic.png", "added", "")};
  VaultPulseCommit outside_only;
  outside_only.message = "outside";
  outside_only.files = {pulse_file("other/a.md", "added", "")};

  GitVaultLocation location{"/v/notes", "/v", "notes"};
  auto kept = restrict_pulse_to_vault({commit, outside_only}, location);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].files, (std::vector<VaultPulseFile>{pulse_file("Daily/my-day.md", "modified", "my day"),
                                                        pulse_file("win-style.md", "added", "win style"),
                                                        pulse_file(".md", "deleted", "")}));
  EXPECT_EQ(kept[0].added, 1u);
  EXPECT_EQ(kept[0].modified, 1u);
  EXPECT_EQ(kept[0].deleted, 1u);

  GitVaultLocation top{"/v", "/v", ""};
  auto at_top = restrict_pulse_to_vault({outside_only}, top);
  ASSERT_EQ(at_top.size(), 1u);
  EXPECT_EQ(at_top[0].files, (std::vector<VaultPulseFile>{pulse_file("other/a.md", "added", "a")}));
}

}  // namespace
}  // namespace brelto::git
