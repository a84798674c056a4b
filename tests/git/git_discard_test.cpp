// Discarding the changes of one file in real repositories, the refusals of
// every path that does not name exactly one file of the vault, and the
// marks a discard leaves for the vault's caches.

#include "git/git_discard.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

// Lists git's porcelain status for one path, with untracked files named one by one, through a
// literal pathspec so that "x*.md" matches only that file and not xy.md. An empty string means git
// reports no staged, unstaged or untracked change for the path.
std::string status_of(const GitRepo& repo, const std::string& path) {
  return repo.git({"status", "--porcelain", "--untracked-files=all", "--", ":(literal)" + path});
}

// Each test starts from one commit holding these files. The names cover a wildcard name next to a
// name it would match as a glob (x*.md and xy.md), a file in a folder, and a name with a space, a
// UTF-8 accented letter and double quotes.
class GitDiscard : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_.write("a.md", "committed a\n");
    repo_.write("keep.md", "committed keep\n");
    repo_.write("gone.md", "committed gone\n");
    repo_.write("x*.md", "committed star\n");
    repo_.write("xy.md", "committed xy\n");
    repo_.write("folder/in.md", "in\n");
    repo_.write("with space \xC3\xA9 \"q\".md", "committed odd\n");
    // Draining the marks right after the commit means that each test's comparison sees only the
    // marks its own discard left.
    repo_.commit_all("base");
    (void)take_vault_marks(repo_.root());
  }

  GitSettings settings_;
  GitRepo repo_;
};

// A file with both a staged and an unstaged change goes back to HEAD in one call, and the other
// edited file is left alone.
TEST_F(GitDiscard, ModifiedAndStagedFileReadsAsCommittedAndOthersStayChanged) {
  repo_.write("a.md", "staged change\n");
  repo_.git({"add", "a.md"});
  repo_.write("a.md", "and a work-tree change on top\n");
  repo_.write("keep.md", "my edit\n");

  ASSERT_TRUE(discard_file_changes(repo_.root(), "a.md"));
  EXPECT_EQ(read_text_file(repo_ / "a.md"), "committed a\n");
  // An empty status shows that the index entry was reset too, not only the work-tree text.
  EXPECT_EQ(status_of(repo_, "a.md"), "");
  EXPECT_EQ(read_text_file(repo_ / "keep.md"), "my edit\n");
  // Only a.md is marked, by its absolute path and its vault key; keep.md changed but gets no mark.
  EXPECT_EQ(take_vault_marks(repo_.root()), expected_marks({repo_ / "a.md"}, {"a.md"}));
}

TEST_F(GitDiscard, UntrackedFileIsDeletedAndGitIsAskedNothingMore) {
  // Created before the files are written, so every git run made by the two discards is recorded.
  GitWrapper wrapper;
  repo_.write("new.md", "draft\n");
  repo_.write("fresh/deep.md", "in an untracked folder\n");

  ASSERT_TRUE(discard_file_changes(repo_.root(), "new.md"));
  ASSERT_TRUE(discard_file_changes(repo_.root(), "fresh/deep.md"));
  EXPECT_FALSE(fs::exists(repo_ / "new.md"));
  EXPECT_FALSE(fs::exists(repo_ / "fresh" / "deep.md"));
  // Lookups such as rev-parse may appear, but nothing that restores or unstages does: an untracked
  // file is only removed from disk.
  for (const auto& run : wrapper.runs()) {
    EXPECT_EQ(run.find("checkout"), std::string::npos) << run;
    EXPECT_EQ(run.find("reset"), std::string::npos) << run;
  }
  EXPECT_EQ(take_vault_marks(repo_.root()),
            expected_marks({repo_ / "new.md", repo_ / "fresh/deep.md"}, {"new.md", "fresh/deep.md"}));
}

TEST_F(GitDiscard, DeletedFileIsRestoredAndOddNamesAreTakenAsTheyAre) {
  fs::remove(repo_ / "gone.md");
  // This stages the deletion of x*.md while its file stays on disk, so the discard has to bring
  // the index entry back.
  repo_.git({"rm", "-q", "--cached", "x*.md"});
  repo_.write("xy.md", "edited xy\n");
  const std::string odd = "with space \xC3\xA9 \"q\".md";
  repo_.write(odd, "edited odd\n");

  ASSERT_TRUE(discard_file_changes(repo_.root(), "gone.md"));
  EXPECT_EQ(read_text_file(repo_ / "gone.md"), "committed gone\n");
  // A wildcard in the name matches only that file: xy.md keeps its edit.
  ASSERT_TRUE(discard_file_changes(repo_.root(), "x*.md"));
  EXPECT_EQ(status_of(repo_, "x*.md"), "");
  EXPECT_EQ(read_text_file(repo_ / "xy.md"), "edited xy\n");
  // The quotes, the space and the non-ASCII bytes reach git as they are, and the committed text
  // comes back.
  ASSERT_TRUE(discard_file_changes(repo_.root(), odd));
  EXPECT_EQ(read_text_file(repo_ / odd), "committed odd\n");
}

// A staged new file is first taken out of the index, then the checkout from HEAD fails because
// HEAD has no such file; git's own message follows the prefix.
TEST_F(GitDiscard, NewlyAddedFileIsUnstagedThenCheckoutFails) {
  repo_.write("added.md", "new\n");
  repo_.git({"add", "added.md"});
  auto discarded = discard_file_changes(repo_.root(), "added.md");
  ASSERT_FALSE(discarded);
  EXPECT_TRUE(discarded.error().starts_with("git checkout failed: ")) << discarded.error();
  EXPECT_NE(discarded.error().find("did not match"), std::string::npos) << discarded.error();
  // The unstaging is not undone after the checkout fails, and the file is kept on disk.
  EXPECT_EQ(status_of(repo_, "added.md"), "?? added.md\n") << "out of the index, still on disk";
  // A failed discard leaves no marks.
  EXPECT_EQ(take_vault_marks(repo_.root()), VaultMarks{});
}

// A vault inside a larger repository: the prefix is put before the path,
// and a file of the same name elsewhere is not touched.
TEST_F(GitDiscard, VaultInASubfolder) {
  repo_.write("notes/vault/a.md", "committed inner\n");
  repo_.commit_all("inner");
  repo_.write("notes/vault/a.md", "edited inner\n");
  repo_.write("a.md", "edited top\n");
  // The vault lies two levels below the repository root, and its marks are drained separately from
  // the fixture's.
  const fs::path vault = repo_ / "notes" / "vault";
  (void)take_vault_marks(vault);

  // The vault-relative "a.md" is resolved as notes/vault/a.md, so the top-level a.md keeps its
  // edit.
  ASSERT_TRUE(discard_file_changes(vault, "a.md"));
  EXPECT_EQ(read_text_file(vault / "a.md"), "committed inner\n");
  EXPECT_EQ(read_text_file(repo_ / "a.md"), "edited top\n");
  // Marks are taken under the vault, and the key is relative to the vault, not to the repository.
  EXPECT_EQ(take_vault_marks(vault), expected_marks({vault / "a.md"}, {"a.md"}));
}

// Paths that name no single file below the vault are refused before git
// is asked about them (only the workspace lookup runs), and nothing on
// disk or in the index changes.
TEST_F(GitDiscard, PathsThatDoNotNameOneFileOfTheVaultAreRefused) {
  test_support::TempFolder outside{"brelto-git-outside"};
  test_support::write_text_file(outside / "x.md", "outside\n");
  // Both links lie inside the repository but resolve to the outside folder, so their names look
  // local and are still refused as outside.
  fs::create_symlink(outside / "x.md", repo_ / "link-out.md");
  fs::create_directory_symlink(outside.path(), repo_ / "dir-out");
  repo_.write("a.md", "edited\n");
  repo_.write("folder/in.md", "edited in\n");
  const fs::path vault = repo_ / "folder";

  struct Case {
    fs::path vault;
    std::string relative;
    std::string error;
  };
  // Empty, dot and folder paths name no single file. Paths using "..", backslashes, absolute paths
  // and a drive letter count as outside, even the backslash form that would lead back to a.md. The
  // NUL case builds a six-byte string so that the NUL survives, and it gets its own message. The
  // last two cases show that the boundary is the vault folder, not the work tree.
  const Case cases[] = {
      {repo_.root(), "", std::string(kNotOneVaultFile)},
      {repo_.root(), ".", std::string(kNotOneVaultFile)},
      {repo_.root(), "./.", std::string(kNotOneVaultFile)},
      {repo_.root(), "folder", std::string(kNotOneVaultFile)},
      {repo_.root(), "folder/", std::string(kNotOneVaultFile)},
      {repo_.root(), "..", std::string(kFileOutsideVault)},
      {repo_.root(), "../x.md", std::string(kFileOutsideVault)},
      {repo_.root(), "folder/../../x.md", std::string(kFileOutsideVault)},
      {repo_.root(), "folder\\..\\a.md", std::string(kFileOutsideVault)},
      {repo_.root(), (outside / "x.md").string(), std::string(kFileOutsideVault)},
      {repo_.root(), "C:\\x.md", std::string(kFileOutsideVault)},
      {repo_.root(), "link-out.md", std::string(kFileOutsideVault)},
      {repo_.root(), "dir-out/x.md", std::string(kFileOutsideVault)},
      {repo_.root(), std::string("a.md\0x", 6), "Path must not contain a NUL character"},
      {vault, "../a.md", std::string(kFileOutsideVault)},
      {vault, "", std::string(kNotOneVaultFile)},
  };
  // A fresh wrapper for each case counts only that case's runs. Exactly one run, the prefix
  // lookup, proves that the refusal comes after the workspace lookup and before any git command
  // that could change something.
  for (const auto& c : cases) {
    GitWrapper wrapper;
    auto discarded = discard_file_changes(c.vault, c.relative);
    ASSERT_FALSE(discarded) << c.relative;
    EXPECT_EQ(discarded.error(), c.error) << c.relative;
    ASSERT_EQ(wrapper.runs().size(), 1u) << c.relative;
    EXPECT_NE(wrapper.runs()[0].find("rev-parse --show-prefix"), std::string::npos) << wrapper.runs()[0];
  }
  // No file inside or outside the repository changed, and no marks were left.
  EXPECT_EQ(read_text_file(repo_ / "a.md"), "edited\n");
  EXPECT_EQ(read_text_file(repo_ / "folder" / "in.md"), "edited in\n");
  EXPECT_EQ(read_text_file(outside / "x.md"), "outside\n");
  EXPECT_EQ(take_vault_marks(repo_.root()), VaultMarks{});
}

TEST_F(GitDiscard, VaultOutsideAWorkTreeOrMissing) {
  test_support::TempFolder tmp{"brelto-git-discard"};
  test_support::write_text_file(tmp / "a.md", "a\n");
  {
    // A ceiling at the temp folder's parent stops git from searching above tmp, so no enclosing
    // repository is found. The variable is restored when the block ends.
    test_support::ScopedEnvVar ceiling("GIT_CEILING_DIRECTORIES", tmp.path().parent_path().string());
    EXPECT_EQ(discard_file_changes(tmp.path(), "a.md").error(), "Vault is not inside a Git work tree");
  }
  // Being refused for lying outside a work tree leaves the file in place.
  EXPECT_TRUE(fs::exists(tmp / "a.md"));
  // A vault folder that does not exist gets its own error.
  EXPECT_EQ(discard_file_changes(tmp / "missing", "a.md").error(), kInvalidVault);
}

TEST_F(GitDiscard, UnchangedFileIsNoErrorIgnoredFileIsGitsError) {
  // Discarding a file with no changes is a success, and the file keeps its committed text.
  ASSERT_TRUE(discard_file_changes(repo_.root(), "keep.md"));
  EXPECT_EQ(read_text_file(repo_ / "keep.md"), "committed keep\n");

  // An ignored file is not handled like an untracked one: it is not deleted, and the request goes
  // to git checkout, which fails.
  repo_.write(".gitignore", "ignored.md\n");
  repo_.write("ignored.md", "mine\n");
  auto discarded = discard_file_changes(repo_.root(), "ignored.md");
  ASSERT_FALSE(discarded);
  EXPECT_TRUE(discarded.error().starts_with("git checkout failed: ")) << discarded.error();
  EXPECT_EQ(read_text_file(repo_ / "ignored.md"), "mine\n");
}

}  // namespace
}  // namespace brelto::git
