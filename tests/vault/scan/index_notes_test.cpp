// The notes gathered for the search index: which paths, in what form, and
// the seam to the git-ignore filter.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "scan_test_support.hpp"
#include "support/temp_folder.hpp"
#include "vault/scan/index_notes.hpp"
#include "vault/scan/index_paths.hpp"
#include "vault/scan/rename_recovery.hpp"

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

// A folder outside any git work tree has nothing ignored, and no rename is
// pending without a rename transaction folder.
TEST(IndexNotes, OutsideGitNothingIsFilteredOrRecovered) {
  const std::vector<fs::path> candidates{"v/b.md", "v/a.md"};
  EXPECT_EQ(collect_index_paths("v", candidates, true), candidates);
  EXPECT_EQ(collect_index_paths("v", candidates, false), candidates);
  EXPECT_TRUE(recover_rename_transactions("v"));
}

}  // namespace
}  // namespace brelto::vault
