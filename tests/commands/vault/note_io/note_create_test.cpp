// Creating notes on real vault folders: the stamped text read back with the
// entry, existing files left alone, the tripwire with its audit, the
// self-write record after a complete creation only, and the boundary.

#include "commands/vault/note_io/note_create.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "note_io_fixture.hpp"
#include "support/vault_marks.hpp"

namespace brelto::commands::testing {
namespace {

class NoteCreateTest : public NoteIoTest {
 protected:
  // The path is taken relative to the active vault unless vault_path names another; the fixture's
  // doctor root and self-write registry are passed on, so tests can reset or inspect them.
  Result<CreatedNote> create(const std::string& path, const std::string& text,
                             const std::optional<std::string>& vault_path = std::nullopt) {
    return create_note_in_vault(doctor_root_, path, text, vault_path, self_writes_);
  }
};

TEST_F(NoteCreateTest, TheNewNoteComesBackStampedWithItsEntry) {
  auto created = create("Ideas/new.md", "# Fresh idea\n\nbody\n");
  ASSERT_TRUE(created) << created.error();
  const fs::path note = active_ / "Ideas" / "new.md";
  EXPECT_EQ(created->content, read_text_file(note));
  // The stamped front matter must hold all three keys, and the page's text must stay at the end
  // unchanged.
  for (const char* key : {"_id: ", "_date: ", "_modified: "}) {
    EXPECT_NE(created->content.find(key), std::string::npos) << key << " in " << created->content;
  }
  EXPECT_TRUE(created->content.ends_with("# Fresh idea\n\nbody\n"));
  EXPECT_EQ(created->entry.path, note.string());
  // The title comes from the first heading of the text, not from the file name.
  EXPECT_EQ(created->entry.title, "Fresh idea");
  EXPECT_TRUE(created->entry.id.has_value());
  EXPECT_TRUE(self_writes_.contains(note));
  // A small creation is not worth an audit line.
  EXPECT_TRUE(audit_lines(*doctor_root_).empty());
}

TEST_F(NoteCreateTest, AnExistingFileIsRefusedUntouchedAndUnaudited) {
  const fs::path note = active_ / "taken.md";
  write_text_file(note, "mine");
  // The text is large enough that an accepted creation would be audited, so an empty audit and a
  // missing doctor folder show that the refusal comes before any audit step.
  auto created = create("taken.md", large_text(70000));
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), "File already exists: " + note.string());
  EXPECT_EQ(read_text_file(note), "mine");
  EXPECT_FALSE(fs::exists(*doctor_root_));
  EXPECT_FALSE(self_writes_.contains(note));
}

TEST_F(NoteCreateTest, ATripwireRefusalIsAuditedAndLeavesNoFile) {
  auto created = create("runaway.md", runaway_text());
  ASSERT_FALSE(created);
  EXPECT_TRUE(created.error().starts_with("brelto_tripwire:")) << created.error();
  const fs::path note = active_ / "runaway.md";
  EXPECT_FALSE(fs::exists(note));
  EXPECT_FALSE(self_writes_.contains(note));
  const auto lines = audit_lines(*doctor_root_);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].origin, "editor");
  EXPECT_EQ(lines[0].verdict, "refuse");
  // bytes_after counts the text as the page sent it, not the stamped text.
  EXPECT_EQ(lines[0].bytes_after, runaway_text().size());
  EXPECT_EQ(files_in(vault_doctor::refused_dir(*doctor_root_)).size(), 1u);
}

TEST_F(NoteCreateTest, ALargeCreationIsAuditedWithThePageText) {
  const std::string text = large_text(70000);
  ASSERT_TRUE(create("big.md", text));
  const auto lines = audit_lines(*doctor_root_);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].verdict, "allow");
  EXPECT_EQ(lines[0].bytes_after, text.size());
  // No file existed before a creation, so there is no fingerprint before it.
  EXPECT_EQ(lines[0].fingerprint_before, std::nullopt);

  // Without a doctor root the second large creation adds no line, so the count under the old
  // folder stays at one.
  doctor_root_.reset();
  ASSERT_TRUE(create("big2.md", text));
  EXPECT_EQ(audit_lines(tmp_ / "appdata").size(), 1u);
}

TEST_F(NoteCreateTest, TheToolFormNamesTheVaultAndUsesTheProcessDoctorRoot) {
  // This overload takes no doctor root or registry, so the self-write is checked in the
  // process-wide registry instead.
  auto created = create_note_in_vault("from-tool.md", "# Tool\n", other_.string());
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(created->entry.path, (other_ / "from-tool.md").string());
  EXPECT_TRUE(vault_watcher::is_self_write(other_ / "from-tool.md"));
}

// A new note must be found by the next search and listed by the next
// listing; a refused creation changed nothing and marks nothing.
TEST_F(NoteCreateTest, ACreationMarksTheNewNoteForBothCaches) {
  using test_support::expected_marks;
  using test_support::take_vault_marks;
  // The first take clears any marks left over from setting up the fixture.
  take_vault_marks(active_);
  auto created = create("Ideas/./pond.md", "# Pond\n");
  ASSERT_TRUE(created) << created.error();
  // The "./" step is normalised away: the note is marked by its full path and by a lower-cased
  // path relative to the vault.
  EXPECT_EQ(take_vault_marks(active_), expected_marks({active_ / "Ideas/pond.md"}, {"ideas/pond.md"}));
  ASSERT_FALSE(create("Ideas/pond.md", "# Again\n"));
  ASSERT_FALSE(create("runaway.md", runaway_text()));
  EXPECT_EQ(take_vault_marks(active_), test_support::VaultMarks{});
}

}  // namespace
}  // namespace brelto::commands::testing
