// Keeping `_title` in step with the file name, on real files.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/temp_folder.hpp"
#include "vault/parsing/sync_title.hpp"

namespace brelto::vault {
namespace {

using test_support::read_text_file;
using test_support::TempFolder;
using test_support::write_text_file;
namespace fs = std::filesystem;

// Returns the inode number so a test can tell a file edited in place, or left alone, from one
// replaced by a new file. If `stat` fails, the failure is recorded and the zeroed `info` yields
// inode 0.
ino_t inode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

// A `std::nullopt` result means the current `_title` already maps to the file's stem, so nothing
// is written. "Weekly Review" and "Weekly Review!" both map to "weekly_review", which matches
// "weekly_review" and also "weekly-review". In the third case the test expects the indented
// `_title` line to be ignored and the later unindented key to be the one compared.
TEST(SyncTitleFrontmatter, LeavesATitleThatStillYieldsTheFileName) {
  TempFolder vault;
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"weekly-review.md", "---\n_title: \"Weekly Review\"\n---\nBody\n"},
      {"weekly_review.md", "---\n_title: 'Weekly Review!'\n---\n"},
      {"weekly_review.md", "---\nother: x\n  _title: \"\"\n_title: Weekly-Review\n---\n"},
  };
  for (const auto& [name, text] : cases) {
    const fs::path note = vault / name;
    write_text_file(note, text);
    // The inode is taken before the call so the check below can prove the file was not replaced.
    const ino_t before = inode_of(note);
    const auto synced = sync_title_frontmatter(note);
    ASSERT_TRUE(synced) << synced.error();
    EXPECT_EQ(*synced, std::nullopt) << text;
    EXPECT_EQ(read_text_file(note), text);
    EXPECT_EQ(inode_of(note), before) << "the note was rewritten";
  }
}

// When the title no longer maps to the stem, `_title` is set to the title made from the file name
// and written unquoted. An existing key is replaced where it stands and other keys are kept. A
// note without frontmatter gets a new block at the top. A CRLF block gets the key added before its
// closing line, still with CRLF. "Notes.MD" keeps its extension in the title.
TEST(SyncTitleFrontmatter, SetsTheTitleOfTheFileName) {
  TempFolder vault;
  const struct {
    std::string_view name;
    std::string_view text;
    std::string_view title;
    std::string_view written;
  } cases[] = {
      {"retro.md", "---\n_title: \"Weekly Review\"\nx: 1\n---\nBody\n", "Retro",
       "---\n_title: Retro\nx: 1\n---\nBody\n"},
      {"my_first-note.md", "Just text\n", "My First Note", "---\n_title: My First Note\n---\nJust text\n"},
      {"plan.md", "---\r\ntags: [a]\r\n---\r\nBody\r\n", "Plan", "---\r\ntags: [a]\r\n_title: Plan\r\n---\r\nBody\r\n"},
      {"Notes.MD", "---\n_title: x\n---\n", "Notes.MD", "---\n_title: Notes.MD\n---\n"},
  };
  for (const auto& c : cases) {
    const fs::path note = vault / c.name;
    write_text_file(note, c.text);
    const auto synced = sync_title_frontmatter(note);
    ASSERT_TRUE(synced) << synced.error();
    // The returned value is the title that was written.
    EXPECT_EQ(*synced, std::optional<std::string>(c.title)) << c.name;
    EXPECT_EQ(read_text_file(note), c.written) << c.name;
  }
}

TEST(SyncTitleFrontmatter, DoesNotRewriteBytesThatWouldNotChange) {
  TempFolder vault;
  // "Foo" yields the stem "foo", not "Foo", so the key is set, to the text
  // it already holds.
  const fs::path note = vault / "Foo.md";
  write_text_file(note, "---\n_title: Foo\n---\n");
  const ino_t before = inode_of(note);
  const auto synced = sync_title_frontmatter(note);
  ASSERT_TRUE(synced) << synced.error();
  EXPECT_EQ(*synced, std::optional<std::string>("Foo"));
  // The same inode shows that returning a title does not force a write when the bytes would come
  // out equal.
  EXPECT_EQ(inode_of(note), before);
}

// Syncing through a symbolic link edits the target file, leaves the link as a link, and keeps the
// target's permission bits.
TEST(SyncTitleFrontmatter, WritesThroughALinkAndKeepsTheMode) {
  TempFolder vault;
  const fs::path target = vault / "store" / "real.md";
  write_text_file(target, "Body\n");
  // A mode other than the usual default, so that keeping the mode is visible afterwards.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const fs::path link = vault / "linked-note.md";
  fs::create_symlink(target, link);

  const auto synced = sync_title_frontmatter(link);
  ASSERT_TRUE(synced) << synced.error();
  // The title comes from the link's own name, not from the target's name "real".
  EXPECT_EQ(*synced, std::optional<std::string>("Linked Note"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_text_file(target), "---\n_title: Linked Note\n---\nBody\n");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Each failure is returned as an error text and the note is left as it was. Unclosed frontmatter
// gives a prefixed parse message, bytes that are not UTF-8 give a read error naming the path, and
// a missing file is not created.
TEST(SyncTitleFrontmatter, ReportsFailuresAndLeavesTheNote) {
  TempFolder vault;
  const fs::path unclosed = vault / "open.md";
  write_text_file(unclosed, "---\n_title: Other\nno close\n");
  const auto refused = sync_title_frontmatter(unclosed);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Failed to update frontmatter: Malformed frontmatter: no closing ---");
  EXPECT_EQ(read_text_file(unclosed), "---\n_title: Other\nno close\n");

  const fs::path binary = vault / "bytes.md";
  write_text_file(binary, "\xff\xfe title");
  EXPECT_EQ(sync_title_frontmatter(binary).error(),
            "Failed to read " + binary.string() + ": stream did not contain valid UTF-8");

  const fs::path missing = vault / "missing.md";
  const auto absent = sync_title_frontmatter(missing);
  ASSERT_FALSE(absent);
  // `rfind(prefix, 0) == 0` is a starts-with test, since the operating system's text after the
  // prefix is not fixed.
  EXPECT_EQ(absent.error().rfind("Failed to read " + missing.string() + ": ", 0), 0u) << absent.error();
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace brelto::vault
