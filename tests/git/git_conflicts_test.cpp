// Merges and rebases stopped on real conflicts: the mode, the unmerged
// files, taking one side, and finishing the operation.

#include "git/git_conflicts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "git/git_discard.hpp"
#include "support/git_wrapper.hpp"
#include "support/scoped_env_var.hpp"
#include "support/vault_marks.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;
using testing::GitSettings;
using testing::GitWrapper;
using test_support::expected_marks;
using test_support::GitRepo;
using test_support::read_text_file;
using test_support::take_vault_marks;
using test_support::VaultMarks;

using Files = std::vector<std::string>;

std::string chomped(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Two branches that change the same line of every file in `files`; the
// merge of `other` into `main` stops on all of them.
void stop_merge_on(const GitRepo& repo, const std::vector<std::string>& files) {
  for (const auto& file : files) repo.write(file, "base\n");
  repo.commit_all("base");
  // Starts from the branch named main; the ASSERT below only leaves this helper, hence
  // ASSERT_NO_FATAL_FAILURE at each call.
  repo.git({"checkout", "-q", "-b", "other"});
  for (const auto& file : files) repo.write(file, "theirs\n");
  repo.commit_all("theirs");
  repo.git({"checkout", "-q", "main"});
  for (const auto& file : files) repo.write(file, "ours\n");
  repo.commit_all("ours");
  // git_outcome keeps the failed status instead of ending the test.
  auto merge = repo.git_outcome({"merge", "-q", "other"});
  ASSERT_FALSE(merge.status.success()) << "the merge should stop on its conflicts";
}

TEST(GitConflicts, UnmergedRecords) {
  GitVaultLocation top{"/v", "/v", ""};
  // A vault at the top of its repository, and one that is the repository's folder notes.
  GitVaultLocation notes{"/r/notes", "/r", "notes"};
  struct Case {
    const GitVaultLocation* location;
    std::string record;
    std::optional<std::string> path;
  };
  // A record is mode, object and stage, a tab, then the path; all after the first tab is the path,
  // tabs included. Backslashes become slashes and the folder prefix goes; the folder itself, a
  // sibling such as notesx or any other folder gives nothing.
  const Case cases[] = {
      {&top, "100644 0123 1\ta.md", "a.md"},
      {&top, "100644 0123 2\tsub/b c.md", "sub/b c.md"},
      {&top, "100644 0123 2\tta\tb.md", "ta\tb.md"},
      {&top, "no tab here", std::nullopt},
      {&notes, "100644 0123 3\tnotes/a.md", "a.md"},
      {&notes, "100644 0123 3\tnotes\\sub\\b.md", "sub/b.md"},
      {&notes, "100644 0123 3\tother/c.md", std::nullopt},
      {&notes, "100644 0123 3\tnotes", std::nullopt},
      {&notes, "100644 0123 3\tnotesx/a.md", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_unmerged_record(c.record, *c.location), c.path) << c.record;
}

TEST(GitConflicts, MergeStoppedOnConflictsIsListedResolvedAndCommitted) {
  GitSettings settings;
  GitRepo repo;
  const std::string accented = "\xC3\xA9t\xC3\xA9 note.md";
  // One file in a subfolder and one with an accented name.
  ASSERT_NO_FATAL_FAILURE(stop_merge_on(repo, {"a.md", "B.md", "sub/c.md", accented}));

  EXPECT_EQ(detect_conflict_mode(repo.root()), ConflictMode::Merge);
  EXPECT_TRUE(is_merge_in_progress(repo.root()));
  EXPECT_FALSE(is_rebase_in_progress(repo.root()));
  auto listed = list_unmerged_files(repo.root());
  ASSERT_TRUE(listed) << listed.error();
  // Sorted by bytes, so "B.md" precedes "a.md"; each file appears once, though git lists up to
  // three stage records for it.
  EXPECT_EQ(*listed, (Files{"B.md", "a.md", "sub/c.md", accented})) << "byte order, each once";

  // The count is of files, not of stage records.
  EXPECT_EQ(ensure_no_unmerged_files(repo.root()).error(), "Cannot commit: 4 file(s) still have unresolved conflicts");
  auto early = commit_conflict_resolution(repo.root());
  EXPECT_EQ(early.error(), "Cannot commit: 4 file(s) still have unresolved conflicts");
  EXPECT_EQ(detect_conflict_mode(repo.root()), ConflictMode::Merge) << "nothing was committed";

  (void)take_vault_marks(repo.root());
  ASSERT_TRUE(resolve_conflict_file(repo.root(), "a.md", "ours"));
  ASSERT_TRUE(resolve_conflict_file(repo.root(), "B.md", "theirs"));
  ASSERT_TRUE(resolve_conflict_file(repo.root(), "sub/c.md", "theirs"));
  EXPECT_EQ(read_text_file(repo / "a.md"), "ours\n");
  EXPECT_EQ(read_text_file(repo / "B.md"), "theirs\n");
  // The second list holds the expected keys, in which B.md appears as b.md.
  EXPECT_EQ(take_vault_marks(repo.root()), expected_marks({repo / "a.md", repo / "B.md", repo / "sub/c.md"},
                                                          {"a.md", "b.md", "sub/c.md"}));
  EXPECT_EQ(*list_unmerged_files(repo.root()), (Files{accented}));
  EXPECT_EQ(commit_conflict_resolution(repo.root()).error(),
            "Cannot commit: 1 file(s) still have unresolved conflicts");

  ASSERT_TRUE(resolve_conflict_file(repo.root(), accented, "ours"));
  (void)take_vault_marks(repo.root());
  auto committed = commit_conflict_resolution(repo.root());
  ASSERT_TRUE(committed) << committed.error();
  EXPECT_NE(committed->find("Resolve merge conflicts"), std::string::npos) << *committed;
  // %P follows the subject, so the subject must be the first line.
  EXPECT_EQ(chomped(repo.git({"log", "-1", "--format=%s%n%P"})).find("Resolve merge conflicts\n"), 0u);
  // The history gains exactly one merge commit.
  EXPECT_EQ(chomped(repo.git({"rev-list", "--count", "--merges", "HEAD"})), "1");
  EXPECT_EQ(detect_conflict_mode(repo.root()), ConflictMode::None);
  EXPECT_TRUE(list_unmerged_files(repo.root())->empty());
  EXPECT_EQ(take_vault_marks(repo.root()), VaultMarks{}) << "a merge commit changes no file";
}

// A vault that is the folder notes of its repository lists and settles
// only its own conflicts, by paths relative to it.
TEST(GitConflicts, VaultInASubfolder) {
  GitWrapper wrapper;
  GitRepo repo;
  ASSERT_NO_FATAL_FAILURE(stop_merge_on(repo, {"notes/a.md", "notes/sub/b.md", "other/c.md", "notesx/d.md"}));
  const fs::path vault = repo / "notes";

  // Only the vault's two files, relative to notes; notesx/d.md is outside it.
  EXPECT_EQ(*list_unmerged_files(vault), (Files{"a.md", "sub/b.md"}));
  EXPECT_EQ(detect_conflict_mode(vault), ConflictMode::Merge);
  ASSERT_TRUE(resolve_conflict_file(vault, "a.md", "theirs"));
  EXPECT_EQ(read_text_file(vault / "a.md"), "theirs\n");
  const auto runs = wrapper.runs();
  const std::string top = fs::canonical(repo.root()).string();
  ASSERT_GE(runs.size(), 2u);
  // Resolving runs from the repository top: checkout of the chosen side, then add, the path
  // prefixed with notes/ and marked literal.
  EXPECT_EQ(runs[runs.size() - 2], "-C " + top + " checkout --theirs -- :(literal)notes/a.md");
  EXPECT_EQ(runs[runs.size() - 1], "-C " + top + " add -- :(literal)notes/a.md");
  EXPECT_EQ(*list_unmerged_files(vault), (Files{"sub/b.md"}));
  // From the top the other conflicts remain.
  EXPECT_EQ(*list_unmerged_files(repo.root()), (Files{"notes/sub/b.md", "notesx/d.md", "other/c.md"}));
}

TEST(GitConflicts, ResolveRefusesBadStrategiesAndPathsBeforeRunningGit) {
  GitSettings settings;
  GitRepo repo;
  ASSERT_NO_FATAL_FAILURE(stop_merge_on(repo, {"a.md", "dir/b.md"}));
  const std::string conflicted = read_text_file(repo / "a.md");

  struct Case {
    std::string file;
    std::string strategy;
    std::string error;
  };
  // Strategies match only in lowercase; empty, "." and a folder are not one vault file; ".." and
  // paths leading out are refused as outside the vault.
  const Case cases[] = {
      {"a.md", "Ours", "Invalid strategy 'Ours': must be 'ours' or 'theirs'"},
      {"a.md", "THEIRS", "Invalid strategy 'THEIRS': must be 'ours' or 'theirs'"},
      {"a.md", "", "Invalid strategy '': must be 'ours' or 'theirs'"},
      {"", "ours", std::string(kNotOneVaultFile)},
      {".", "theirs", std::string(kNotOneVaultFile)},
      {"dir", "theirs", std::string(kNotOneVaultFile)},
      {"..", "ours", std::string(kFileOutsideVault)},
      {"../a.md", "ours", std::string(kFileOutsideVault)},
      {"/etc/passwd", "ours", std::string(kFileOutsideVault)},
  };
  for (const auto& c : cases) {
    GitWrapper wrapper;
    auto resolved = resolve_conflict_file(repo.root(), c.file, c.strategy);
    ASSERT_FALSE(resolved) << c.file << " " << c.strategy;
    EXPECT_EQ(resolved.error(), c.error);
    // A fresh wrapper per case records only the workspace lookup, so each refusal comes before any
    // checkout.
    ASSERT_EQ(wrapper.runs().size(), 1u) << "only the workspace lookup";
  }
  // No refused case touched the conflicted file or the unmerged list.
  EXPECT_EQ(read_text_file(repo / "a.md"), conflicted);
  EXPECT_EQ(*list_unmerged_files(repo.root()), (Files{"a.md", "dir/b.md"}));

  // A file that is not in conflict: git's own refusal, as the runner words it.
  repo.write("plain.md", "x\n");
  // A file without a conflict passes the checks and reaches git, whose checkout refuses it.
  auto plain = resolve_conflict_file(repo.root(), "plain.md", "ours");
  ASSERT_FALSE(plain);
  EXPECT_TRUE(plain.error().starts_with("git checkout failed: ")) << plain.error();
}

// A rebase stopped on a conflict: "rebase" even with MERGE_HEAD beside it;
// continuing keeps the commit's message without an editor and applies the
// commits after it, whose files are marked.
TEST(GitConflicts, RebaseStoppedOnAConflictContinuesWithoutAnEditor) {
  GitSettings settings;
  GitRepo repo;
  repo.write("a.md", "base\n");
  repo.write("c.md", "c base\n");
  repo.commit_all("base");
  repo.git({"checkout", "-q", "-b", "feature"});
  repo.write("a.md", "feature\n");
  repo.commit_all("feature a");
  repo.write("c.md", "c feature\n");
  repo.commit_all("feature c");
  repo.git({"checkout", "-q", "main"});
  repo.write("a.md", "main\n");
  repo.commit_all("main a");
  repo.git({"checkout", "-q", "feature"});
  // feature a conflicts with main a on a.md; feature c waits behind it.
  ASSERT_FALSE(repo.git_outcome({"rebase", "main"}).status.success());

  EXPECT_EQ(detect_conflict_mode(repo.root()), ConflictMode::Rebase);
  EXPECT_EQ(*list_unmerged_files(repo.root()), (Files{"a.md"}));
  // A MERGE_HEAD beside the rebase state changes nothing: the rebase is still reported.
  test_support::write_text_file(repo / ".git" / "MERGE_HEAD", repo.head() + "\n");
  EXPECT_EQ(detect_conflict_mode(repo.root()), ConflictMode::Rebase);
  fs::remove(repo / ".git" / "MERGE_HEAD");

  ASSERT_TRUE(resolve_conflict_file(repo.root(), "a.md", "theirs"));  // the commit being replayed
  EXPECT_EQ(read_text_file(repo / "a.md"), "feature\n");
  // c.md keeps its base text until the rebase goes on to feature c.
  EXPECT_EQ(read_text_file(repo / "c.md"), "c base\n");
  (void)take_vault_marks(repo.root());

  // An editor that fails: only GIT_EDITOR "true" of the finishing run lets
  // the rebase go on.
  test_support::ScopedEnvVar editor("GIT_EDITOR", "false");
  auto continued = commit_conflict_resolution(repo.root());
  ASSERT_TRUE(continued) << continued.error();
  EXPECT_EQ(detect_conflict_mode(repo.root()), ConflictMode::None);
  EXPECT_EQ(read_text_file(repo / "c.md"), "c feature\n");
  // Both feature commits were replayed onto main, newest first.
  EXPECT_EQ(chomped(repo.git({"log", "--format=%s", "main..HEAD"})), "feature c\nfeature a");
  const VaultMarks marks = take_vault_marks(repo.root());
  // Applying feature c changed c.md, so it is marked.
  EXPECT_TRUE(marks.cache_keys.contains("c.md")) << marks;
}

TEST(GitConflicts, RebaseThatStopsAgainReportsGitsTextAndTheNewConflicts) {
  GitSettings settings;
  GitRepo repo;
  repo.write("a.md", "base\n");
  repo.write("c.md", "c base\n");
  repo.commit_all("base");
  repo.git({"checkout", "-q", "-b", "feature"});
  repo.write("a.md", "feature\n");
  repo.commit_all("feature a");
  repo.write("c.md", "c feature\n");
  repo.commit_all("feature c");
  repo.git({"checkout", "-q", "main"});
  repo.write("a.md", "main\n");
  repo.write("c.md", "c main\n");
  // main also changes c.md, so feature c conflicts too once feature a is settled.
  repo.commit_all("main a c");
  repo.git({"checkout", "-q", "feature"});
  ASSERT_FALSE(repo.git_outcome({"rebase", "main"}).status.success());
  // In a rebase "ours" is main's side of a.md.
  ASSERT_TRUE(resolve_conflict_file(repo.root(), "a.md", "ours"));
  (void)take_vault_marks(repo.root());

  auto continued = commit_conflict_resolution(repo.root());
  ASSERT_FALSE(continued);
  EXPECT_TRUE(continued.error().starts_with("git rebase --continue failed: ")) << continued.error();
  // git's stop text is kept in the error.
  EXPECT_NE(continued.error().find("could not apply"), std::string::npos) << continued.error();
  EXPECT_EQ(*list_unmerged_files(repo.root()), (Files{"c.md"}));
  EXPECT_EQ(detect_conflict_mode(repo.root()), ConflictMode::Rebase);
  EXPECT_TRUE(take_vault_marks(repo.root()).cache_keys.contains("c.md")) << "its conflict markers are on disk";
}

TEST(GitConflicts, NoConflictCommitsWhatIsStagedOrReportsNothingToCommit) {
  GitSettings settings;
  GitRepo repo;
  repo.write("a.md", "1\n");
  repo.commit_all("base");
  EXPECT_EQ(detect_conflict_mode(repo.root()), ConflictMode::None);
  EXPECT_TRUE(list_unmerged_files(repo.root())->empty());

  // Nothing staged and no merge: a plain commit fails with git's message.
  auto nothing = commit_conflict_resolution(repo.root());
  ASSERT_FALSE(nothing);
  EXPECT_TRUE(nothing.error().starts_with("git commit failed: ")) << nothing.error();
  EXPECT_NE(nothing.error().find("nothing to commit"), std::string::npos) << "git says it on stdout only";

  repo.write("a.md", "2\n");
  repo.git({"add", "a.md"});
  auto committed = commit_conflict_resolution(repo.root());
  ASSERT_TRUE(committed) << committed.error();
  // The resolution message is used even when no merge was in progress.
  EXPECT_EQ(chomped(repo.git({"log", "-1", "--format=%s"})), "Resolve merge conflicts");
}

TEST(GitConflicts, VaultsWithoutAWorkTree) {
  GitSettings settings;
  test_support::TempFolder tmp{"brelto-git-conflicts"};
  {
    test_support::ScopedEnvVar ceiling("GIT_CEILING_DIRECTORIES", tmp.path().parent_path().string());
    // Without a work tree no conflict is reported instead of an error.
    EXPECT_EQ(detect_conflict_mode(tmp.path()), ConflictMode::None);
    EXPECT_EQ(list_unmerged_files(tmp.path()).error(), "Vault is not inside a Git work tree");
    EXPECT_EQ(resolve_conflict_file(tmp.path(), "a.md", "ours").error(), "Vault is not inside a Git work tree");
    EXPECT_EQ(resolve_conflict_file(tmp.path(), "a.md", "bad").error(), "Vault is not inside a Git work tree")
        << "the workspace is looked up before the strategy";
    EXPECT_EQ(commit_conflict_resolution(tmp.path()).error(), "Vault is not inside a Git work tree");
  }
  // A missing vault also gives None, while listing gives kInvalidVault.
  EXPECT_EQ(detect_conflict_mode(tmp / "missing"), ConflictMode::None);
  EXPECT_EQ(list_unmerged_files(tmp / "missing").error(), kInvalidVault);
}

// In a linked work tree git prints the marker's path absolute, inside the
// main repository's git folder; it is taken as printed.
TEST(GitConflicts, StatePathOfALinkedWorkTreeIsAbsolute) {
  GitSettings settings;
  GitRepo repo;
  repo.write("a.md", "1\n");
  repo.commit_all("base");
  test_support::TempFolder tmp{"brelto-git-worktree"};
  const fs::path linked = tmp / "linked";
  // A second work tree on a new branch side, outside the repository folder.
  repo.git({"worktree", "add", "-q", "-b", "side", linked.string()});
  auto location = resolve_git_vault_prefix(linked);
  // Both the lookup and the location it found must hold a value.
  ASSERT_TRUE(location && *location);
  auto path = git_state_path(**location, GitStateMarker::MergeHead);
  ASSERT_TRUE(path) << path.error();
  EXPECT_TRUE(path->is_absolute());
  EXPECT_EQ(path->filename(), "MERGE_HEAD");
  // The path lies in the main repository's git folder, under worktrees.
  EXPECT_NE(path->string().find("worktrees"), std::string::npos) << *path;
  EXPECT_FALSE(any_git_state_path_exists(**location, {GitStateMarker::MergeHead}));
  // A marker written at that path puts only the linked work tree into a merge.
  test_support::write_text_file(*path, repo.head() + "\n");
  EXPECT_EQ(detect_conflict_mode(linked), ConflictMode::Merge);
  EXPECT_EQ(detect_conflict_mode(repo.root()), ConflictMode::None) << "the main work tree is not merging";
}

}  // namespace
}  // namespace brelto::git
