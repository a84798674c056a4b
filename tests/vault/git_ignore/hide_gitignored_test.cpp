// The three lists without what git ignores: note entries, the files of the
// index build and the folder tree.

#include "vault/git_ignore/hide_gitignored.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/git_wrapper.hpp"
#include "vault/entries/vault_entry.hpp"
#include "vault/git_ignore/folder_tree.hpp"
#include "vault/scan/index_notes.hpp"

namespace brelto::vault {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using git::testing::GitWrapper;
using test_support::GitRepo;

// Sets only path and title; the filter needs no more, and tests compare by path.
std::vector<VaultEntry> entries_at(const std::vector<fs::path>& paths) {
  std::vector<VaultEntry> entries;
  for (const auto& path : paths) {
    VaultEntry entry;
    entry.path = path.string();
    entry.title = path.filename().string();
    entries.push_back(entry);
  }
  return entries;
}

std::vector<std::string> paths_of(const std::vector<VaultEntry>& entries) {
  std::vector<std::string> paths;
  for (const auto& entry : entries) paths.push_back(entry.path);
  return paths;
}

// The name comes from the last path part, so trees can be written as nested path lists.
FolderNode folder(std::string path, std::vector<FolderNode> children = {}) {
  FolderNode node;
  node.name = fs::path(path).filename().string();
  node.path = std::move(path);
  node.children = std::move(children);
  return node;
}

TEST(HideGitignored, EntriesGitIgnoresAreDroppedInOrder) {
  GitWrapper git;
  GitRepo repo;
  repo.write(".gitignore", "build/\n*.tmp.md\nodd*\n");
  const fs::path v = repo.root();
  // "odd\\name.md" reaches git as odd/name.md, which the odd* rule covers.
  auto entries = entries_at({v / "b.md", v / "build" / "out.md", v / "x.tmp.md", v / "notes" / "a.md",
                             v / "we\"ird\nname.tmp.md", v / "odd\\name.md", v, v.parent_path() / "outside.md"});
  // Only the build folder is made on disk; none of the entry files are ever written.
  fs::create_directories(v / "build");
  // The unmatched notes, the vault itself and the file outside the vault are kept in their
  // original order. Entries matched by build/, *.tmp.md and odd* are dropped.
  const auto kept = hide_gitignored_entries(v, entries, true);
  EXPECT_EQ(paths_of(kept), (std::vector<std::string>{(v / "b.md").string(), (v / "notes" / "a.md").string(),
                                                      v.string(), (v.parent_path() / "outside.md").string()}));
  // All candidates go to git in a single check-ignore run.
  EXPECT_EQ(git.check_ignore_runs(), 1);
}

TEST(HideGitignored, VaultInASubFolderOfItsRepository) {
  GitWrapper git;
  GitRepo repo;
  repo.write(".gitignore", "vault/archive/\n");
  repo.write("vault/.gitignore", "*.draft.md\n");
  // The vault is a sub-folder of the repository, so rules from the repository top and from the
  // vault's own .gitignore both apply.
  const fs::path v = repo / "vault";
  fs::create_directories(v / "archive");
  auto entries = entries_at({v / "a.md", v / "archive" / "old.md", v / "b.draft.md"});
  EXPECT_EQ(paths_of(hide_gitignored_entries(v, entries, true)), (std::vector<std::string>{(v / "a.md").string()}));
}

TEST(HideGitignored, OffOrNothingToAskRunsNoGit) {
  GitWrapper git;
  GitRepo repo;
  repo.write(".gitignore", "*.md\n");
  const auto entries = entries_at({repo / "a.md"});
  // With the option off, the list comes back unchanged even though *.md would drop all of it.
  EXPECT_EQ(hide_gitignored_entries(repo.root(), entries, false), entries);
  EXPECT_TRUE(hide_gitignored_entries(repo.root(), {}, true).empty());
  const std::vector<FolderNode> tree{folder("a")};
  EXPECT_EQ(hide_gitignored_folders(repo.root(), tree, false), tree);
  EXPECT_TRUE(hide_gitignored_folders(repo.root(), {}, true).empty());
  // Neither the off setting nor an empty list starts git.
  EXPECT_TRUE(git.runs().empty());
}

TEST(HideGitignored, FailuresLeaveTheListAlone) {
  // The script stores its input, names a.md as ignored and exits 128. The answer is discarded and
  // both entries stay.
  GitWrapper git("  cat > \"$input\"; printf 'a.md\\0'; exit 128");
  GitRepo repo;
  repo.write(".gitignore", "*.md\n");
  const auto entries = entries_at({repo / "a.md", repo / "b.md"});
  EXPECT_EQ(hide_gitignored_entries(repo.root(), entries, true), entries);
  EXPECT_EQ(git.check_ignore_runs(), 1);
}

TEST(HideGitignored, FoldersBelowAnIgnoredOneGoWithIt) {
  // git names only `build`: its sub-folders go too, listed or not.
  GitWrapper git("  cat > \"$input\"; printf 'build/\\0docs/old\\0'; exit 0");
  test_support::TempFolder vault{"brelto-git-folders"};
  test_support::write_text_file(vault / ".gitignore", "");
  std::vector<FolderNode> tree{
      folder("build", {folder("build/sub", {folder("build/sub/deeper")})}),
      folder("docs", {folder("docs/new"), folder("docs/old", {folder("docs/old/x")}), folder("docs/older")}),
      folder("builder"),
  };
  const auto kept = hide_gitignored_folders(vault.path(), tree, true);
  // builder shares a prefix with build but stays. docs/older stays while docs/old and its child
  // go.
  const std::vector<FolderNode> expected{folder("docs", {folder("docs/new"), folder("docs/older")}),
                                         folder("builder")};
  EXPECT_EQ(kept, expected);
  // Candidates depth first, a folder before its children; sent sorted.
  EXPECT_EQ(git.check_ignore_input(),
            "build\0build/sub\0build/sub/deeper\0builder\0docs\0docs/new\0docs/old\0docs/old/x\0docs/older\0"s);
}

TEST(HideGitignored, FoldersAgainstRealGit) {
  GitWrapper git;
  GitRepo repo;
  repo.write(".gitignore", "build/\n");
  // build/ matches at any depth, so notes/build goes too, while notes/keep stays.
  for (const char* dir : {"build/sub/deeper", "notes/build/x", "notes/keep"}) fs::create_directories(repo / dir);
  const auto tree = list_folder_tree(repo.root(), repo.root());
  const std::vector<FolderNode> expected{folder("notes", {folder("notes/keep")})};
  EXPECT_EQ(hide_gitignored_folders(repo.root(), tree, true), expected);
}

TEST(HideGitignored, IndexFilesAndTheIndexScan) {
  GitWrapper git;
  GitRepo repo;
  repo.write(".gitignore", "private/\n");
  repo.write("a.md", "a");
  repo.write("private/b.md", "b");
  repo.write("notes/c.md", "c");

  // Items are out of path order and one has a size set, which checks that input order and the
  // other fields pass through.
  std::vector<IndexNoteFile> notes(3);
  notes[0].path = repo / "private" / "b.md";
  notes[1].path = repo / "a.md";
  notes[1].size = 1;
  notes[2].path = repo / "notes" / "c.md";
  const auto kept = hide_gitignored_index_paths(repo.root(), notes, true);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], notes[1]) << "the rest of the item passes untouched";
  EXPECT_EQ(kept[1], notes[2]);

  std::vector<std::string> scanned;
  // The scan with the option on applies the same filter to what it finds. Results are sorted
  // because scan order is not under test.
  for (const auto& note : scan_notes_for_index(repo.root(), true)) {
    scanned.push_back(note.path.lexically_relative(repo.root()).string());
  }
  std::sort(scanned.begin(), scanned.end());
  EXPECT_EQ(scanned, (std::vector<std::string>{"a.md", "notes/c.md"}));
  // With the option off, the scan finds all three notes, the ignored one included.
  EXPECT_EQ(scan_notes_for_index(repo.root(), false).size(), 3u);
}

}  // namespace
}  // namespace brelto::vault
