/*
 * Tests the _modified stamp helpers. note_compare_form drops _modified lines from a closed block
 * and turns CR LF into LF, so note_changed ignores a difference in the stamp or line ends alone.
 * stamp_modified_now writes the current time into the exact _modified key, in place, before the
 * closing fence, or in a new block. save_note_stamped leaves a Markdown note alone when the disk
 * copy compares equal and otherwise writes the stamped text, while other files are written as
 * given.
 */
#include "note_file/modified_stamp.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brelto-vault/note_file/note_file_test_support.hpp"

namespace brelto::vault {
namespace {

namespace fs = std::filesystem;
using namespace note_testing;

TEST(ModifiedStamp, CompareForm) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Only a line that is exactly _modified: after leading spaces goes, so _Modified and a space
  // before the colon stay; nothing goes without a closed block or from the body, and removing the
  // only line leaves an empty line.
  const Case cases[] = {
      {"---\r\na: 1\r\n_modified: x\r\n---\r\nBody\r\n", "---\na: 1\n---\nBody\n"},
      {"---\n  _modified: \"t\"\nb: 2\n---\n", "---\nb: 2\n---\n"},
      {"---\n_Modified: x\n_modified : y\n---\n", "---\n_Modified: x\n_modified : y\n---\n"},
      {"no block\n_modified: x\n", "no block\n_modified: x\n"},
      {"---\n_modified: x\nunclosed", "---\n_modified: x\nunclosed"},
      {"---\n_modified: x\n---\n_modified: body\n", "---\n\n---\n_modified: body\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(note_file::note_compare_form(c.text), c.expected) << c.text;
  }
  // lines_without_modified works on any text, block or not; splitting after the final line feed
  // leaves an empty last line.
  EXPECT_EQ(note_file::lines_without_modified("a\n_modified: 1\n"), (std::vector<std::string_view>{"a", ""}));
  // The first pair differs only in the stamp and line ends, so it is unchanged; _Modified is an
  // ordinary key, so a change in it counts.
  EXPECT_FALSE(note_file::note_changed("---\n_modified: old\n---\nx", "---\r\n_modified: new\r\n---\r\nx"));
  EXPECT_TRUE(note_file::note_changed("---\n_Modified: old\n---\nx", "---\n_Modified: new\n---\nx"));
}

TEST(ModifiedStamp, StampPlacesTheKey) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // An existing _modified line is replaced where it stands; without one the stamp goes last in the
  // block, a note without a block gets a new LF block in front, and an unclosed note comes back as
  // is.
  const Case cases[] = {
      {"---\na: 1\n_modified: \"2020-01-01T00:00:00+00:00\"\nb: 2\n---\nx",
       "---\na: 1\n_modified: \"<time>\"\nb: 2\n---\nx"},
      {"---\na: 1\n---\nx", "---\na: 1\n_modified: \"<time>\"\n---\nx"},
      {"x", "---\n_modified: \"<time>\"\n---\nx"},
      {"---\nunclosed", "---\nunclosed"},
  };
  for (const auto& c : cases) {
    // mask_times replaces the written time with <time>, so rows compare exactly whatever the clock
    // says.
    EXPECT_EQ(mask_times(note_file::stamp_modified_now(c.text)), c.expected) << c.text;
  }
}

TEST(ModifiedStamp, StampGoesIntoBlocksWithLooseFences) {
  // The block the reader sees is the one stamped: a byte-order mark and
  // blanks after the dashes never make the stamp a second block.
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string text;
    std::string expected;
  };
  // The stamp keeps the opening fence as written, trailing blanks or tab included, uses the
  // block's own line end and lands before the closing fence even when that fence has trailing
  // blanks.
  const Case cases[] = {
      {"--- \ntags: [a]\n---\nx", "--- \ntags: [a]\n_modified: \"<time>\"\n---\nx"},
      {bom + "---\ntags: [a]\n---  \nx", bom + "---\ntags: [a]\n_modified: \"<time>\"\n---  \nx"},
      {bom + "---\t\r\ntags: [a]\r\n---\r\nx", bom + "---\t\r\ntags: [a]\r\n_modified: \"<time>\"\r\n---\r\nx"},
      {bom + "x", bom + "---\n_modified: \"<time>\"\n---\nx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mask_times(note_file::stamp_modified_now(c.text)), c.expected) << c.text;
  }
  // The compare form keeps the mark and the blank after the dashes, dropping only the stamp line
  // and the CRs.
  EXPECT_EQ(note_file::note_compare_form(bom + "--- \r\na: 1\r\n_modified: x\r\n---\r\nB"), bom + "--- \na: 1\n---\nB");
  // Here the stamp is the whole difference between the notes, after a byte-order mark too.
  EXPECT_FALSE(note_file::note_changed(bom + "---\n_modified: old\ntags: [a]\n---\nx", bom + "---\ntags: [a]\n---\nx"));
}

// Gives each test in this group a fresh TempFolder.
class StampedSave : public ::testing::Test {
 protected:
  TempFolder folder_{"brelto-stamped-save"};
};

TEST_F(StampedSave, SameContentWritesNothing) {
  const fs::path note = folder_ / "n.md";
  const std::string on_disk = "---\r\ntitle: T\r\n_modified: \"2020-01-01T00:00:00+00:00\"\r\n---\r\nBody\r\n";
  write_text_file(note, on_disk);
  const ino_t before = inode_of(note);
  // A save with another stamp and LF ends, one with no stamp, and the identical text all compare
  // equal to the CR LF disk copy, so none rewrites the file or moves its stamp.
  const std::string saves[] = {"---\ntitle: T\n_modified: \"2021-05-05T10:00:00+02:00\"\n---\nBody\n",
                               "---\ntitle: T\n---\nBody\n", on_disk};
  for (const std::string& text : saves) {
    ASSERT_TRUE(note_file::save_note_stamped(note, text).has_value());
    EXPECT_EQ(inode_of(note), before) << text;
    EXPECT_EQ(read_text_file(note), on_disk);
  }
}

TEST_F(StampedSave, ChangedContentIsStamped) {
  struct Case {
    std::string on_disk;
    std::string saved;
    std::string expected;
  };
  // Trace of the first row: the bodies differ, so the saved text is stamped and its _modified line
  // takes the new time where it stands; an unclosed note is saved as given.
  const Case cases[] = {
      {"---\n_modified: \"2020-01-01T00:00:00+00:00\"\na: 1\n---\nold",
       "---\n_modified: \"2020-01-01T00:00:00+00:00\"\na: 1\n---\nnew", "---\n_modified: \"<time>\"\na: 1\n---\nnew"},
      {"---\na: 1\n---\nold", "---\na: 1\n---\nnew", "---\na: 1\n_modified: \"<time>\"\n---\nnew"},
      {"old", "new", "---\n_modified: \"<time>\"\n---\nnew"},
      {"---\nold", "---\nnew without end", "---\nnew without end"},
      // A change of `_Modified` counts; the stamp then takes that line.
      {"---\n_Modified: a\n---\nx", "---\n_Modified: b\n---\nx", "---\n_modified: \"<time>\"\n---\nx"},
  };
  for (const auto& c : cases) {
    const fs::path note = folder_ / "n.md";
    write_text_file(note, c.on_disk);
    ASSERT_TRUE(note_file::save_note_stamped(note, c.saved).has_value()) << c.saved;
    EXPECT_EQ(mask_times(read_text_file(note)), c.expected) << c.saved;
  }
}

TEST_F(StampedSave, MissingOrUnreadableNotesAreWrittenStamped) {
  // The missing folder is created and the new note is stamped, since there is no disk copy to
  // compare with.
  ASSERT_TRUE(note_file::save_note_stamped(folder_ / "new" / "n.md", "text").has_value());
  EXPECT_EQ(mask_times(read_text_file(folder_ / "new" / "n.md")), "---\n_modified: \"<time>\"\n---\ntext");
  write_text_file(folder_ / "bad.md", "\xFF");
  // Not readable as text: there is nothing to compare with.
  ASSERT_TRUE(note_file::save_note_stamped(folder_ / "bad.md", "text").has_value());
  EXPECT_EQ(mask_times(read_text_file(folder_ / "bad.md")), "---\n_modified: \"<time>\"\n---\ntext");
}

TEST_F(StampedSave, SavesKeepTheTagsOfABlockAfterAByteOrderMark) {
  const fs::path note = folder_ / "n.md";
  const std::string bom = "\xEF\xBB\xBF";
  // The second save compares against the stamped result of the first; the tags list stays in the
  // block and the stamp follows its items.
  write_text_file(note, bom + "--- \ntags:\n- a\n- b\n---\nold\n");
  ASSERT_TRUE(note_file::save_note_stamped(note, bom + "--- \ntags:\n- a\n- b\n---\nnew\n").has_value());
  ASSERT_TRUE(note_file::save_note_stamped(note, bom + "--- \ntags:\n- a\n- b\n---\nnewer\n").has_value());
  EXPECT_EQ(mask_times(read_text_file(note)), bom + "--- \ntags:\n- a\n- b\n_modified: \"<time>\"\n---\nnewer\n");
}

TEST_F(StampedSave, OtherFilesAreSavedPlain) {
  // A .txt file is written without comparison or stamp.
  const fs::path file = folder_ / "notes.txt";
  write_text_file(file, "same");
  const ino_t before = inode_of(file);
  ASSERT_TRUE(note_file::save_note_stamped(file, "same").has_value());
  EXPECT_EQ(read_text_file(file), "same");
  EXPECT_NE(inode_of(file), before);  // written, not compared
}

TEST_F(StampedSave, TripwireRefusalPassesThrough) {
  const fs::path note = folder_ / "n.md";
  write_text_file(note, "old");
  // A long run of backslashes draws the brelto_tripwire refusal, which save_note_stamped passes to
  // the caller, and the note on disk keeps its old text.
  auto saved = note_file::save_note_stamped(note, std::string(600, '\\') + "*");
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(saved.error().starts_with("brelto_tripwire: escape-explosion ")) << saved.error();
  EXPECT_EQ(read_text_file(note), "old");
}

}  // namespace
}  // namespace brelto::vault
