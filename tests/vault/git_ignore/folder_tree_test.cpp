// The folder tree: what is listed, in which order, through links, and its
// JSON form.

#include "vault/git_ignore/folder_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"
#include "vault/git_ignore/folder_tree_record.hpp"

namespace brelto::vault {
namespace {

namespace fs = std::filesystem;

// Collects the names in listing order, so each order check is a single vector comparison.
std::vector<std::string> names_of(const std::vector<FolderNode>& nodes) {
  std::vector<std::string> names;
  for (const auto& node : nodes) names.push_back(node.name);
  return names;
}

TEST(FolderTree, SortedByUnicodeLowerCaseWithoutDotFoldersOrFiles) {
  test_support::TempFolder vault{"brelto-tree"};
  // Dot folders are dropped by name and the plain file is not a folder. The rest sort by
  // lower-cased form, so Alpha precedes alpha2 and the non-ASCII name comes after zeta.
  for (const char* name : {"beta", "Alpha", "alpha2", "\xC3\x89t\xC3\xA9", "zeta", ".git", ".brelto", ".DS_Store"}) {
    fs::create_directories(vault / name);
  }
  test_support::write_text_file(vault / "file.md", "x");
  // Listed against its own root, every path is relative, so a top-level path equals its name.
  const auto tree = list_folder_tree(vault.path(), vault.path());
  EXPECT_EQ(names_of(tree), (std::vector<std::string>{"Alpha", "alpha2", "beta", "zeta", "\xC3\x89t\xC3\xA9"}));
  for (const auto& node : tree) {
    EXPECT_EQ(node.path, node.name);
    // Listing attaches no icons.
    EXPECT_FALSE(node.icon);
  }
}

TEST(FolderTree, NestedPathsAreVaultRelative) {
  test_support::TempFolder vault{"brelto-tree"};
  fs::create_directories(vault / "a" / "b" / "c");
  // A dot folder hides its whole subtree, d included, so a keeps one child.
  fs::create_directories(vault / "a" / ".hidden" / "d");
  const auto tree = list_folder_tree(vault.path(), vault.path());
  ASSERT_EQ(tree.size(), 1u);
  ASSERT_EQ(tree[0].children.size(), 1u);
  EXPECT_EQ(tree[0].children[0].path, "a/b");
  ASSERT_EQ(tree[0].children[0].children.size(), 1u);
  EXPECT_EQ(tree[0].children[0].children[0].path, "a/b/c");

  // Listed against another root: the path key of the full path.
  test_support::TempFolder other{"brelto-tree-other"};
  // When the listed folder is not under the given root, paths are full path strings rather than
  // relative ones.
  const auto outside = list_folder_tree(vault / "a", other.path());
  ASSERT_EQ(outside.size(), 1u);
  EXPECT_EQ(outside[0].path, (vault / "a" / "b").string());
}

TEST(FolderTree, LinksToFoldersAreFollowedAndCyclesEnd) {
  test_support::TempFolder tmp{"brelto-tree"};
  const fs::path vault = tmp / "vault";
  fs::create_directories(vault / "a" / "b");
  // Only names count: a dot folder reached under a plain name is listed.
  fs::create_directories(vault / ".shared" / "inner");
  fs::create_directory_symlink(vault / ".shared", vault / "linked");
  // A link out of the vault is not listed, as no note command reaches it.
  fs::create_directories(tmp / "outside" / "inner");
  fs::create_directory_symlink(tmp / "outside", vault / "out");
  // A relative link target resolves from the link's own folder, so this link also leads out of the
  // vault and is left out.
  fs::create_directory_symlink("../vault-sibling", vault / "sibling");
  fs::create_directories(tmp / "vault-sibling" / "inner");
  // This link's target is the vault itself, which is already being listed.
  fs::create_directory_symlink(vault, vault / "a" / "b" / "up");  // back to the vault
  // Neither a dangling link nor a link to a file is listed.
  fs::create_directory_symlink(tmp / "missing", vault / "dangling");
  test_support::write_text_file(tmp / "file.md", "x");
  fs::create_symlink(tmp / "file.md", vault / "file-link");

  const auto tree = list_folder_tree(vault, vault);
  // Only a and linked remain; out, sibling, dangling and file-link are all missing.
  ASSERT_EQ(names_of(tree), (std::vector<std::string>{"a", "linked"}));
  EXPECT_EQ(tree[1].path, "linked");
  ASSERT_EQ(tree[1].children.size(), 1u);
  EXPECT_EQ(tree[1].children[0].path, "linked/inner");

  const auto& b = tree[0].children.at(0);
  ASSERT_EQ(names_of(b.children), (std::vector<std::string>{"up"}));
  EXPECT_EQ(b.children[0].path, "a/b/up");
  EXPECT_TRUE(b.children[0].children.empty()) << "the link back to the vault is not entered";

  // Two links into each other's folders.
  fs::create_directories(tmp / "p" / "q");
  fs::create_directory_symlink(tmp / "p", tmp / "p" / "q" / "to-p");
  // q holds to-p, which leads back to p, the listed root. to-p is listed, but its listing stops
  // there instead of recursing.
  const auto loop = list_folder_tree(tmp / "p", tmp / "p");
  ASSERT_EQ(loop.size(), 1u);
  ASSERT_EQ(loop[0].children.size(), 1u);
  EXPECT_TRUE(loop[0].children[0].children.empty());
}

TEST(FolderTree, NamesThatAreNotUtf8AreLeftOutWithAWarning) {
  test_support::TempFolder vault{"brelto-tree"};
  // Two names carry bytes the listing rejects; the middle name is valid multi-byte UTF-8 and must
  // be kept.
  fs::create_directories(vault / "good" / "bad\xFF");
  fs::create_directories(vault / "caf\xC3\xA9");
  fs::create_directories(vault / "Latin\xE9" / "below");
  test_support::ScopedLogCapture logs;
  const auto tree = list_folder_tree(vault.path(), vault.path());
  // A rejected top-level folder drops its whole subtree, and good loses its only child.
  ASSERT_EQ(names_of(tree), (std::vector<std::string>{"caf\xC3\xA9", "good"}));
  EXPECT_TRUE(tree[1].children.empty());
  // Sorted because directory iteration order is not fixed. Each message gives the full path with
  // the bad byte as a backslash-x escape.
  std::vector<std::string> warned = logs.messages("brelto_lib::vault");
  std::sort(warned.begin(), warned.end());
  EXPECT_EQ(warned, (std::vector<std::string>{
                        "Skipping entry whose name is not valid UTF-8: " + vault.path().string() + "/Latin\\xE9",
                        "Skipping entry whose name is not valid UTF-8: " + vault.path().string() + "/good/bad\\xFF"}));
}

TEST(FolderTree, MissingFolderIsEmpty) {
  // A missing folder gives an empty list, not an error.
  EXPECT_TRUE(list_folder_tree("/nonexistent/brelto/vault", "/nonexistent/brelto/vault").empty());
}

TEST(FolderTree, JsonFormLeavesOutAMissingIcon) {
  // Only the child has an icon. Only its JSON gains an icon member, placed after children, while
  // an empty children array is still written.
  FolderNode child{"b", "a/b", {}, std::string("star")};
  FolderNode node{"a", "a", {child}, std::nullopt};
  EXPECT_EQ(json::write_compact(std::vector<FolderNode>{node}),
            R"([{"name":"a","path":"a","children":[{"name":"b","path":"a/b","children":[],"icon":"star"}]}])");
}

}  // namespace
}  // namespace brelto::vault
