// The notes gathered for the search index: which paths, in what form, and
// the seam to the git-ignore filter.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "scan_test_support.hpp"
#include "renames/rename_recovery.hpp"
#include "support/temp_folder.hpp"
#include "vault/scan/index_notes.hpp"
#include "vault/scan/index_paths.hpp"

namespace brelto::vault {
namespace {

namespace fs = std::filesystem;
using testing::link;
using testing::write_file;

TEST(IndexNotes, KeepsMdNotesOutsideDotFoldersWithoutFollowingLinks) {
  test_support::TempFolder root{"brelto-index-notes"};
  const fs::path v = root.path() / "vault";
  write_file(v / "Notes" / "b.md", "# B\n", 1700000123);
  write_file(v / "top.md", "top");
  write_file(v / "notes" / ".drafts" / "a.md", "draft");
  write_file(v / ".hidden.md", "hidden");
  write_file(v / "c.MD", "upper");
  write_file(v / "d.markdown", "long name");
  write_file(root.path() / "outside" / "e.md", "outside");
  fs::create_directories(v / "folder.md");
  link(v / "linked", "../outside");
  link(v / "alias.md", "top.md");
  link(v / "broken.md", "missing.md");

  std::vector<std::string> kept;
  for (const auto& note : scan_notes_for_index(v, true)) kept.push_back(note.path.lexically_relative(v).string());
  std::sort(kept.begin(), kept.end());
  // A link to a note is the note; a link to a folder is not walked into.
  EXPECT_EQ(kept, (std::vector<std::string>{"Notes/b.md", "alias.md", "top.md"}));

  const auto notes = scan_notes_for_index(v, false);
  const auto b =
      std::find_if(notes.begin(), notes.end(), [&](const auto& note) { return note.path == v / "Notes" / "b.md"; });
  ASSERT_NE(b, notes.end());
  EXPECT_EQ(b->modified_ns, std::uint64_t{1700000123} * 1000000000u);
  EXPECT_EQ(b->size, 4u);
}

// What a note command would refuse or could not open is not indexed.
TEST(IndexNotes, LinksLeadingOutOfTheVaultAndNamesThatAreNotUtf8AreLeftOut) {
  test_support::TempFolder root{"brelto-index-notes"};
  const fs::path v = root.path() / "vault";
  write_file(v / "top.md", "top");
  write_file(root.path() / "outside-secret.md", "secret");
  write_file(root.path() / "vault2" / "n.md", "sibling");
  link(v / "leak.md", "../outside-secret.md");
  link(v / "abs-leak.md", root.path() / "outside-secret.md");
  link(v / "sibling.md", "../vault2/n.md");
  link(v / "sub" / "up.md", "../../outside-secret.md");
  link(v / "sub" / "alias.md", "../top.md");
  write_file(v / "caf\xFF.md", "bad name");
  write_file(v / "bad\xFE" / "inner.md", "inner");
  testing::ScopedLogCapture logs;

  std::vector<std::string> kept;
  for (const auto& note : scan_notes_for_index(v, false)) kept.push_back(note.path.lexically_relative(v).string());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"sub/alias.md", "top.md"}));
  EXPECT_EQ(logs.messages("brelto_lib::vault").size(), 2u);
}

// The notes come from the note cache's stamp walk, which follows links to
// folders inside the vault; the index still does not: a note is indexed
// once, under its real path, in the byte order of the relative paths.
TEST(IndexNotes, FolderLinksInsideTheVaultAreNotFollowedAndNotesComeInPathOrder) {
  test_support::TempFolder root{"brelto-index-notes"};
  const fs::path v = root.path() / "vault";
  write_file(v / "b" / "z.md", "z", 1700000001);
  write_file(v / "b" / "a.md", "a");
  write_file(v / "B.md", "upper");
  write_file(v / "a b" / "deep" / "n.md", "n");
  write_file(v / "old.md", "before 1970", -10);
  link(v / "alias", "b");
  link(v / "a b" / "up", "..");
  link(v / ".dot-link", "b");
  link(v / "b-note.md", "b/a.md");

  std::vector<std::string> kept;
  const auto notes = scan_notes_for_index(v, false);
  for (const auto& note : notes) kept.push_back(note.path.lexically_relative(v).string());
  EXPECT_EQ(kept, (std::vector<std::string>{"B.md", "a b/deep/n.md", "b-note.md", "b/a.md", "b/z.md"}));
  ASSERT_EQ(notes.size(), 5u);
  EXPECT_EQ(notes[4].modified_ns, std::uint64_t{1700000001} * 1000000000u);
  // The stamps beside the paths, relative and `/`-separated.
  const auto stamps = scan_index_note_stamps(v, true);
  ASSERT_EQ(stamps.size(), 5u);
  EXPECT_EQ(stamps[1].relative_path, "a b/deep/n.md");
  EXPECT_EQ(stamps[2].size, 1u);
  EXPECT_EQ(stamps[2].modified_ns, stamps[3].modified_ns);
}

// A folder outside any git work tree has nothing ignored, and no rename is
// pending without a rename transaction folder.
TEST(IndexNotes, OutsideGitNothingIsFilteredOrRecovered) {
  const std::vector<fs::path> candidates{"v/b.md", "v/a.md"};
  EXPECT_EQ(collect_index_paths("v", candidates, true), candidates);
  EXPECT_EQ(collect_index_paths("v", candidates, false), candidates);
  EXPECT_TRUE(renames::recover_rename_transactions_unless_busy("v"));
}

}  // namespace
}  // namespace brelto::vault
