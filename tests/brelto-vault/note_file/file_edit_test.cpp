/*
 * Runs set_frontmatter_in_file and delete_frontmatter_key_in_file against real files in a
 * TempFolder. The edits act only on paths with a Markdown extension and report a wrong kind, a
 * missing or unreadable file and an unclosed block as error strings without touching the file. A
 * file whose text would not change is not written; otherwise it is rewritten keeping its
 * byte-order mark, fence spelling, line ends, any symlink and the target's permissions.
 */
#include "note_file/file_edit.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "brelto-vault/note_file/note_file_test_support.hpp"

namespace brelto::vault {
namespace {

namespace fs = std::filesystem;
using namespace note_testing;

TEST(FrontmatterFileEdit, MarkdownNotePaths) {
  // The extension test ignores case for .md and .markdown; a name that is only the extension,
  // another extension after it, .mdx or a trailing slash does not count, and a dot in a folder
  // name does not matter.
  for (std::string path : {"a.md", "Note.MD", "x/y.markdown", "a.MarkDown", "dir.d/n.md"}) {
    EXPECT_TRUE(note_file::is_markdown_note_path(path)) << path;
  }
  for (std::string path : {".md", "a.md.txt", "a.", "a", "image.png", "md", "a.mdx", "notes.md/"}) {
    EXPECT_FALSE(note_file::is_markdown_note_path(path)) << path;
  }
}

TEST(FrontmatterFileEdit, RefusesMissingFilesAndOtherKinds) {
  TempFolder folder("brelto-fm-file");
  write_text_file(folder / "image.png", "png");
  // The refusal message ends with the full path of the file.
  auto on_image = note_file::set_frontmatter_in_file(folder / "image.png", "a", frontmatter::FrontmatterValue{true});
  ASSERT_FALSE(on_image.has_value());
  EXPECT_EQ(on_image.error(), "Frontmatter can only be updated on Markdown notes: " + (folder / "image.png").string());

  // Deleting goes through the same checks; a missing note gives the "File does not exist" message
  // with its path.
  auto missing = note_file::delete_frontmatter_key_in_file(folder / "missing.md", "a");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "File does not exist: " + (folder / "missing.md").string());

  // A folder with a Markdown name passes the extension test and fails only when read, with the
  // system's error text after the path.
  fs::create_directory(folder / "dir.md");
  auto on_folder = note_file::set_frontmatter_in_file(folder / "dir.md", "a", frontmatter::FrontmatterValue{true});
  ASSERT_FALSE(on_folder.has_value());
  EXPECT_EQ(on_folder.error(), "Failed to read " + (folder / "dir.md").string() + ": Is a directory");

  // A byte that is not valid UTF-8 makes the read fail, so no edit is tried on text that cannot be
  // decoded.
  write_text_file(folder / "bad.md", "---\na: \xFF\n---\n");
  auto not_text = note_file::set_frontmatter_in_file(folder / "bad.md", "a", frontmatter::FrontmatterValue{true});
  ASSERT_FALSE(not_text.has_value());
  EXPECT_EQ(not_text.error(),
            "Failed to read " + (folder / "bad.md").string() + ": stream did not contain valid UTF-8");
}

TEST(FrontmatterFileEdit, SetsAndRemovesKeysOnDisk) {
  TempFolder folder("brelto-fm-file");
  const fs::path note = folder / "Note.MD";
  write_text_file(note, "---\ntitle: Old\n---\nBody\n");
  // A new key is appended after the existing ones, just before the closing fence.
  ASSERT_TRUE(note_file::set_frontmatter_in_file(note, "status", frontmatter::FrontmatterValue{std::string("done")}).has_value());
  EXPECT_EQ(read_text_file(note), "---\ntitle: Old\nstatus: done\n---\nBody\n");
  ASSERT_TRUE(note_file::set_frontmatter_in_file(note, "title", frontmatter::FrontmatterValue{}).has_value());  // null removes
  EXPECT_EQ(read_text_file(note), "---\nstatus: done\n---\nBody\n");
  // Deletion matches keys case-insensitively, so STATUS removes status; removing the last key
  // leaves an empty line between the fences instead of dropping the block.
  ASSERT_TRUE(note_file::delete_frontmatter_key_in_file(note, "STATUS").has_value());
  EXPECT_EQ(read_text_file(note), "---\n\n---\nBody\n");
}

TEST(FrontmatterFileEdit, UnclosedFrontmatterLeavesTheFileAlone) {
  TempFolder folder("brelto-fm-file");
  const fs::path note = folder / "n.md";
  // With no closing fence the edit gives up with an error and the file keeps its bytes.
  write_text_file(note, "---\na: 1\nno end\n");
  auto edited = note_file::set_frontmatter_in_file(note, "a", frontmatter::FrontmatterValue{2.0});
  ASSERT_FALSE(edited.has_value());
  EXPECT_EQ(edited.error(), "Malformed frontmatter: no closing ---");
  EXPECT_EQ(read_text_file(note), "---\na: 1\nno end\n");
}

TEST(FrontmatterFileEdit, UnchangedNoteIsNotRewritten) {
  TempFolder folder("brelto-fm-file");
  const fs::path note = folder / "n.md";
  write_text_file(note, "no frontmatter\n");
  // An unchanged inode is the sign that no write happened; deleting a key from a note without a
  // block and setting a to the value it already holds both count as no change.
  const ino_t before = inode_of(note);
  ASSERT_TRUE(note_file::delete_frontmatter_key_in_file(note, "a").has_value());
  write_text_file(folder / "m.md", "---\na: 1\n---\n");
  const ino_t other = inode_of(folder / "m.md");
  ASSERT_TRUE(note_file::set_frontmatter_in_file(folder / "m.md", "a", frontmatter::FrontmatterValue{1.0}).has_value());
  EXPECT_EQ(inode_of(note), before);
  EXPECT_EQ(inode_of(folder / "m.md"), other);
}

TEST(FrontmatterFileEdit, RemovingAnAbsentKeyWritesNothing) {
  TempFolder folder("brelto-fm-file");
  // Blocks that are empty, hold only a blank line, nest a under another key or use CR LF: none has
  // a top-level a, so nothing changes.
  for (std::string text : {"---\n---\n", "---\n\n---\nBody", "---\nmeta:\n  a: 1\n---\n", "---\r\nb: 1\r\n---\r\n"}) {
    const fs::path note = folder / "n.md";
    write_text_file(note, text);
    const ino_t before = inode_of(note);
    auto edited = note_file::delete_frontmatter_key_in_file(note, "a");
    ASSERT_TRUE(edited.has_value()) << edited.error();
    // The edit returns the note's resulting text, here the untouched original.
    EXPECT_EQ(*edited, text);
    EXPECT_EQ(inode_of(note), before) << text;
    EXPECT_EQ(read_text_file(note), text);
  }
}

TEST(FrontmatterFileEdit, AByteOrderMarkAndLooseFencesStayWithTheirBlock) {
  TempFolder folder("brelto-fm-file");
  const fs::path note = folder / "n.md";
  const std::string bom = "\xEF\xBB\xBF";
  // The edit keeps the byte-order mark, the trailing space after the opening dashes and the CR LF
  // ends, inserting status after the tags list with a CR LF end.
  write_text_file(note, bom + "--- \r\ntags:\r\n- a\r\n---\r\nBody\r\n");
  ASSERT_TRUE(note_file::set_frontmatter_in_file(note, "status", frontmatter::FrontmatterValue{std::string("done")}).has_value());
  EXPECT_EQ(read_text_file(note), bom + "--- \r\ntags:\r\n- a\r\nstatus: done\r\n---\r\nBody\r\n");
  // Without a block a new one goes after the mark, with LF ends and a plain --- fence, in front of
  // the body.
  write_text_file(note, bom + "Body\n");
  ASSERT_TRUE(note_file::set_frontmatter_in_file(note, "a", frontmatter::FrontmatterValue{true}).has_value());
  EXPECT_EQ(read_text_file(note), bom + "---\na: true\n---\nBody\n");
}

TEST(FrontmatterFileEdit, WritesThroughLinksAndKeepsTheMode) {
  TempFolder folder("brelto-fm-file");
  const fs::path target = folder / "real.md";
  write_text_file(target, "Body\n");
  ::chmod(target.c_str(), 0640);
  // The link target is relative, so it resolves to real.md in the same folder.
  fs::create_symlink("real.md", folder / "link.md");
  ASSERT_TRUE(note_file::set_frontmatter_in_file(folder / "link.md", "a", frontmatter::FrontmatterValue{true}).has_value());
  // The link must stay a link, the new text must land in its target, and the target's 0640 mode
  // must survive the write.
  EXPECT_TRUE(fs::is_symlink(folder / "link.md"));
  EXPECT_EQ(read_text_file(target), "---\na: true\n---\nBody\n");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
}

}  // namespace
}  // namespace brelto::vault
