// Warm scans of vaults in real git work trees: tracked notes that git
// reports as modified are read again even when their stamps did not change.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cache_test_support.hpp"
#include "git/git_vault_location.hpp"
#include "support/git_repo.hpp"
#include "support/git_wrapper.hpp"
#include "vault/cache/cached_scan.hpp"
#include "vault/cache/changed_note_read.hpp"
#include "vault/cache/dirty_paths.hpp"
#include "vault/cache/git_changes.hpp"

namespace brelto::vault::cache {
namespace {

namespace fs = std::filesystem;
using test_support::GitRepo;
using testing::CacheSandbox;
using testing::ScopedEnvVar;
using testing::titles;
using testing::write_note;
using vault::VaultEntry;
using Entries = std::vector<VaultEntry>;

// Fields as `git status -z` prints them, each ended by a NUL.
std::string nul_joined(std::initializer_list<std::string_view> fields) {
  std::string out;
  for (auto field : fields) {
    out += field;
    out += '\0';
  }
  return out;
}

NoteStampTable table_of(std::initializer_list<const char*> keys) {
  NoteStampTable table;
  for (const char* key : keys) table[key] = NoteStampItem{key, FileStamp{}};
  return table;
}

class GitScan : public ::testing::Test {
 protected:
  std::pair<Entries, std::uint64_t> counted_scan(const fs::path& vault) const {
    const std::uint64_t before = note_reads_for_testing();
    auto result = scan_vault_with_cache(vault);
    EXPECT_TRUE(result) << result.error();
    return {result ? *result : Entries{}, note_reads_for_testing() - before};
  }

  test_support::HermeticGitEnvironment git_env_;
  CacheSandbox sandbox_;
};

TEST_F(GitScan, ModifiedTrackedNoteIsReadOnEveryWarmScanUntilCommitted) {
  GitRepo repo(sandbox_.vault());
  write_note(repo / "alpha.md", "# Alpha\n", 1700000200);
  write_note(repo / "bravo.md", "# Bravo\n", 1700000100);
  repo.commit_all("notes");
  EXPECT_EQ(counted_scan(repo.root()).first.size(), 2u);
  EXPECT_EQ(counted_scan(repo.root()).second, 0u);

  // The first scan after the edit sees the new stamp; the later ones see
  // nothing new on disk, and read the note only because git reports it.
  write_note(repo / "alpha.md", "# Alpha edited\n", 1700000300);
  for (int i = 0; i < 3; ++i) {
    auto [entries, reads] = counted_scan(repo.root());
    EXPECT_EQ(reads, 1u) << "scan " << i;
    EXPECT_EQ(titles(entries), (std::vector<std::string>{"Alpha edited", "Bravo"}));
  }

  repo.commit_all("edit");
  EXPECT_EQ(counted_scan(repo.root()).second, 0u);
}

// Git runs only where a `.git` may place the vault in a work tree; there a
// warm listing asks for the vault's place once and runs `git status` once
// (a full scan reads every note anyway and asks nothing).
TEST_F(GitScan, GitRunsOnlyInsideAWorkTreeOncePerQuestion) {
  git::testing::GitWrapper wrapper;
  write_note(sandbox_.vault() / "plain.md", "# Plain\n");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(counted_scan(sandbox_.vault()).first.size(), 1u);
  EXPECT_EQ(wrapper.runs(), std::vector<std::string>{}) << "no work tree, no git";

  GitRepo repo(sandbox_.root() / "repo");
  write_note(repo / "sub" / "alpha.md", "# Alpha\n");
  repo.commit_all("notes");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(counted_scan(repo / "sub").first.size(), 1u);
  const std::vector<std::string> runs = wrapper.runs();
  ASSERT_EQ(runs.size(), 4u) << ::testing::PrintToString(runs);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(runs[2 * i].find("rev-parse --show-prefix"), std::string::npos) << runs[2 * i];
    EXPECT_NE(runs[2 * i + 1].find("status --porcelain"), std::string::npos) << runs[2 * i + 1];
  }
}

TEST_F(GitScan, VaultInASubFolderOfTheWorkTree) {
  GitRepo repo(sandbox_.root() / "repo");
  const fs::path vault = repo / "sub" / "vault";
  write_note(vault / "inner.md", "# Inner\n");
  write_note(repo / "top.md", "# Top\n");
  write_note(repo / "sub" / "side.md", "# Side\n");
  repo.commit_all("layout");
  EXPECT_EQ(titles(counted_scan(vault).first), std::vector<std::string>{"Inner"});

  write_note(repo / "top.md", "# Top edited\n", 1700000500);
  write_note(repo / "sub" / "side.md", "# Side edited\n", 1700000500);
  EXPECT_EQ(counted_scan(vault).second, 0u) << "changes outside the vault are not its business";

  write_note(vault / "inner.md", "# Inner edited\n", 1700000500);
  EXPECT_EQ(counted_scan(vault).second, 1u);
  auto [entries, reads] = counted_scan(vault);
  EXPECT_EQ(reads, 1u) << "reported by git for the vault's prefix";
  EXPECT_EQ(titles(entries), std::vector<std::string>{"Inner edited"});
}

TEST_F(GitScan, StagedRenameCountsByItsNewPath) {
  GitRepo repo(sandbox_.vault());
  write_note(repo / "old.md", "# Old\n");
  write_note(repo / "other.txt", "text");
  write_note(repo / "gone.md", "# Gone\n");
  repo.commit_all("first");
  repo.git({"mv", "old.md", "new.md"});
  write_note(repo / "other.txt", "changed text");
  fs::remove(repo / "gone.md");

  const std::string output = repo.git({"status", "--porcelain", "--untracked-files=no", "-z", "--", "."});
  auto location = git::resolve_git_vault_prefix(repo.root());
  ASSERT_TRUE(location && *location);
  // The old path is in the table too: only the new one may be reported.
  // other.txt is modified but no note, so the table does not hold it.
  EXPECT_EQ(parse_git_status_keys(output, **location, table_of({"new.md", "old.md"}), paths::NameCase::exact),
            std::set<std::string>{"new.md"});
}

TEST(GitStatusKeys, PrefixRenamesCopiesAndShortFields) {
  git::GitVaultLocation location{"/r/sub/vault", "/r", "sub/vault"};
  const std::string output = nul_joined({"M  sub/vault/a.md", " M other/b.md", "R  sub/vault/new.md", "sub/vault/old.md",
                                          "C  sub/vault/copy.md", "sub/vault/a2.md", "M  sub/vault", "AB",
                                          " M sub/vault/Dir/Upper.MD", " M sub/vault/untracked.md",
                                          // A rename in the work-tree column (after `git add -N`) is
                                          // followed by its old path too.
                                          " R sub/vault/wt_new.md", "sub/vault/wt_old.md"});
  const NoteStampTable table = table_of(
      {"a.md", "b.md", "new.md", "old.md", "copy.md", "a2.md", "dir/upper.md", "untracked.md", "wt_new.md", "wt_old.md"});
  EXPECT_EQ(parse_git_status_keys(output, location, table, paths::NameCase::folded),
            (std::set<std::string>{"a.md", "copy.md", "dir/upper.md", "new.md", "untracked.md", "wt_new.md"}));
  // Where the vault tells letter case apart, the keys keep it.
  EXPECT_EQ(parse_git_status_keys(output, location, table_of({"a.md", "dir/upper.md", "Dir/Upper.MD"}),
                                  paths::NameCase::exact),
            (std::set<std::string>{"Dir/Upper.MD", "a.md"}));

  git::GitVaultLocation top{"/r", "/r", ""};
  EXPECT_EQ(parse_git_status_keys(nul_joined({" M other/b.md"}), top, table_of({"other/b.md"}),
                                  paths::NameCase::folded),
            std::set<std::string>{"other/b.md"});
}

TEST_F(GitScan, WithoutGitTheStampsAndMarksStillWork) {
  GitRepo repo(sandbox_.vault());
  write_note(repo / "alpha.md", "# Alpha\n");
  repo.commit_all("notes");
  test_support::TempFolder no_programs;
  ScopedEnvVar path("PATH", no_programs.path().string());

  EXPECT_EQ(counted_scan(repo.root()).first.size(), 1u);
  write_note(repo / "alpha.md", "# Alpha again\n", 1700000700);
  auto [entries, reads] = counted_scan(repo.root());
  EXPECT_EQ(reads, 1u);
  EXPECT_EQ(titles(entries), std::vector<std::string>{"Alpha again"});
  // Modified in git, but git cannot be asked: nothing more to read.
  EXPECT_EQ(counted_scan(repo.root()).second, 0u);
  mark_cache_paths_dirty(repo.root(), std::vector<fs::path>{repo / "alpha.md"});
  EXPECT_EQ(counted_scan(repo.root()).second, 1u);
}

}  // namespace
}  // namespace brelto::vault::cache
