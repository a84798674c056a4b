// The one call every writing command makes after its change: both caches
// are told, with the paths in the form a walk of the vault names them, and
// what they hold afterwards is what is on disk.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "search_index/search_index.hpp"
#include "support/vault_marks.hpp"
#include "vault/cache/cache_root.hpp"
#include "vault/cache/cache_test_support.hpp"
#include "vault/cache/cached_scan.hpp"
#include "vault_changes/vault_changes.hpp"

namespace brelto::vault_changes {
namespace {

namespace fs = std::filesystem;
using test_support::expected_marks;
using test_support::take_vault_marks;
using test_support::VaultMarks;
using Paths = std::vector<fs::path>;

TEST(VaultChanges, MarksBothCachesWithThePathsTidiedBelowTheRoot) {
  struct Case {
    fs::path vault;
    Paths given;
    Paths walked;  // the same notes as a walk of `vault` names them
    vault::cache::DirtyKeys cache_keys;
  };
  const std::vector<Case> cases = {
      {"/vc/plain", {"/vc/plain/Sub/../Sub/Note.md", "/vc/plain/./b.md"},
       {"/vc/plain/Sub/Note.md", "/vc/plain/b.md"}, {"sub/note.md", "b.md"}},
      // The root keeps the page's spelling, trailing slash and `.` included.
      {"/vc/slash/", {"/vc/slash/x/./y.md"}, {"/vc/slash/x/y.md"}, {"x/y.md"}},
      {"/vc/./dotted", {"/vc/./dotted/a/../c.md"}, {"/vc/./dotted/c.md"}, {"c.md"}},
      // A folder and the vault itself are marked too.
      {"/vc/folders", {"/vc/folders/Sub/", "/vc/folders"}, {"/vc/folders/Sub/", "/vc/folders"}, {"sub", ""}},
      // Outside the vault: the index is still stale, the registry skips it.
      {"/vc/out", {"/elsewhere/../elsewhere/n.md"}, {"/elsewhere/n.md"}, {}},
  };
  for (const auto& c : cases) {
    mark_vault_paths_changed(c.vault, c.given);
    EXPECT_EQ(take_vault_marks(c.vault), expected_marks(c.walked, c.cache_keys)) << c.vault;
  }
  mark_vault_paths_changed("/vc/texts", std::vector<std::string>{"/vc/texts/A.md"});
  EXPECT_EQ(take_vault_marks("/vc/texts"), expected_marks({"/vc/texts/A.md"}, {"a.md"}));
}

TEST(VaultChanges, AnEmptyListMarksNothing) {
  mark_vault_paths_changed("/vc/empty", Paths{});
  mark_vault_paths_changed("/vc/empty", std::vector<std::string>{});
  EXPECT_EQ(take_vault_marks("/vc/empty"), VaultMarks{});
}

TEST(VaultChanges, AMovedFolderMarksBothFoldersAndEveryFileNowBelowIt) {
  test_support::TempFolder temp;
  const fs::path vault = temp / "vault";
  test_support::write_text_file(vault / "new" / "a.md", "a");
  test_support::write_text_file(vault / "new" / "deep" / "b.md", "b");
  test_support::write_text_file(temp / "outside" / "c.md", "c");
  fs::create_directory_symlink(temp / "outside", vault / "new" / "link");

  mark_vault_folder_moved(vault, vault / "Old", vault / "new");
  // The link is marked itself; nothing is listed through it.
  const Paths marked = {vault / "Old", vault / "new", vault / "new/a.md", vault / "new/deep/b.md",
                        vault / "new/link"};
  EXPECT_EQ(take_vault_marks(vault),
            expected_marks(marked, {"old", "new", "new/a.md", "new/deep/b.md", "new/link"}));
}

// A note edited without a change of size or time, as a frontmatter edit in
// the same instant can leave it: only the mark tells the caches.
TEST(VaultChanges, AfterTheMarkBothCachesHoldWhatIsOnDisk) {
  vault::cache::testing::CacheSandbox sandbox;
  const fs::path vault = sandbox.vault();
  const fs::path note = vault / "Sub" / "n.md";
  vault::cache::testing::write_note(note, "# Alpha\n\nfirst\n", 1700000000);
  vault::cache::testing::write_note(vault / "gone.md", "# Gone\n", 1700000000);

  auto listed = vault::cache::scan_vault_with_cache(vault);
  ASSERT_TRUE(listed) << listed.error();
  auto index = search_index::load_search_index(vault::cache::cache_root_dir(), vault, false);
  ASSERT_NE(index, nullptr);
  ASSERT_EQ(index->documents.size(), 2u);

  vault::cache::testing::write_note(note, "# Gamma\n\nfirst\n", 1700000000);
  fs::remove(vault / "gone.md");
  mark_vault_paths_changed(vault, Paths{vault / "Sub/../Sub/n.md", vault / "gone.md"});

  listed = vault::cache::scan_vault_with_cache(vault);
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(vault::cache::testing::titles(*listed), std::vector<std::string>{"Gamma"});
  index = search_index::load_search_index(vault::cache::cache_root_dir(), vault, false);
  ASSERT_NE(index, nullptr);
  ASSERT_EQ(index->documents.size(), 1u);
  EXPECT_EQ(index->documents[0].path, note.string());
  EXPECT_EQ(index->documents[0].title, "gamma");
  EXPECT_EQ(index->blob, "# gamma\n\nfirst\n");
}

}  // namespace
}  // namespace brelto::vault_changes
