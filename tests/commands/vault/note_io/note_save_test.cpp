// The editor's save on real vault folders: new notes and folders, an
// unchanged note left alone, the write tripwire with its audit, the audit
// of accepted saves, failures that leave no trace, and every way a path or
// a vault could reach outside the vaults the user registered.

#include "commands/vault/note_io/note_save.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "note_io_fixture.hpp"
#include "support/vault_marks.hpp"

namespace brelto::commands::testing {
namespace {

class NoteSaveTest : public NoteIoTest {
 protected:
  Status save(const std::string& path, const std::string& content,
              const std::optional<std::string>& vault_path = std::nullopt) {
    return save_note_content(doctor_root_, path, content, vault_path, self_writes_);
  }
};

TEST_F(NoteSaveTest, ASaveToANewPathCreatesTheNoteAndItsFolders) {
  ASSERT_TRUE(save("Projects/2026/plan.md", "# Plan\n\nsteps\n"));
  const fs::path note = active_ / "Projects" / "2026" / "plan.md";
  const std::string text = read_text_file(note);
  EXPECT_NE(text.find("_modified: "), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("# Plan\n\nsteps\n")) << text;
  EXPECT_TRUE(self_writes_.contains(note));
  // An ordinary save is not worth an audit line.
  EXPECT_TRUE(audit_lines(*doctor_root_).empty());
}

TEST_F(NoteSaveTest, AnUnchangedNoteIsNotRewrittenYetCountsAsSaved) {
  const fs::path note = active_ / "same.md";
  const std::string text = "---\n_modified: 2020-01-01T00:00:00+00:00\n---\n# Same\n";
  write_text_file(note, text);
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
  fs::last_write_time(note, old_time);

  ASSERT_TRUE(save("same.md", text));
  EXPECT_EQ(read_text_file(note), text);
  EXPECT_EQ(fs::last_write_time(note), old_time);
  EXPECT_TRUE(self_writes_.contains(note));
}

TEST_F(NoteSaveTest, ATripwireRefusalIsAuditedKeptAndNotRecorded) {
  const fs::path note = active_ / "runaway.md";
  write_text_file(note, "# Runaway\n\nshort\n");
  auto saved = save("runaway.md", runaway_text());
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("brelto_tripwire:")) << saved.error();
  EXPECT_EQ(read_text_file(note), "# Runaway\n\nshort\n");
  EXPECT_FALSE(self_writes_.contains(note));

  const auto lines = audit_lines(*doctor_root_);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].origin, "editor");
  EXPECT_EQ(lines[0].verdict, "refuse");
  EXPECT_EQ(lines[0].path, note.string());
  EXPECT_EQ(lines[0].detail, saved.error());
  const auto copies = files_in(vault_doctor::refused_dir(*doctor_root_));
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(read_text_file(copies[0]), runaway_text());
}

TEST_F(NoteSaveTest, AnAcceptedSaveWorthAuditingLeavesAnAllowLineWithThePageText) {
  const std::string text = large_text(70000);
  ASSERT_TRUE(save("big.md", text));
  const auto lines = audit_lines(*doctor_root_);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].origin, "editor");
  EXPECT_EQ(lines[0].verdict, "allow");
  EXPECT_EQ(lines[0].path, (active_ / "big.md").string());
  // The text as the page sent it, not the stamped one.
  EXPECT_EQ(lines[0].bytes_after, text.size());
  EXPECT_EQ(lines[0].bytes_before, 0u);
}

TEST_F(NoteSaveTest, WithoutTheDoctorFolderSavesSucceedUnaudited) {
  doctor_root_.reset();
  const fs::path note = active_ / "runaway.md";
  write_text_file(note, "short");
  ASSERT_TRUE(save("big.md", large_text(70000)));
  EXPECT_TRUE(self_writes_.contains(active_ / "big.md"));
  EXPECT_TRUE(save("runaway.md", runaway_text()).error().starts_with("brelto_tripwire:"));
  EXPECT_FALSE(fs::exists(tmp_ / "appdata"));
}

TEST_F(NoteSaveTest, AReadOnlyNoteIsRefusedWithoutAuditOrSelfWrite) {
  const fs::path note = active_ / "locked.md";
  write_text_file(note, "locked");
  fs::permissions(note, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  auto saved = save("locked.md", large_text(70000));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "File is read-only: " + note.string());
  EXPECT_EQ(read_text_file(note), "locked");
  EXPECT_FALSE(fs::exists(*doctor_root_));
  EXPECT_FALSE(self_writes_.contains(note));
}

TEST_F(NoteSaveTest, PathsAndVaultsOutsideTheRegisteredVaultsAreRefused) {
  make_link(active_ / "escape", outside_);
  write_text_file(outside_ / "victim.md", "victim");
  struct Case {
    std::string path;
    std::optional<std::string> vault_path;
    std::string error;
  };
  const Case cases[] = {
      {"../outside/victim.md", std::nullopt, "Path must stay inside the active vault"},
      {"../outside/new.md", std::nullopt, "Path must stay inside the active vault"},
      {"sub/../../outside/new.md", std::nullopt, "Path must stay inside the active vault"},
      {(outside_ / "victim.md").string(), std::nullopt, "Path must stay inside the active vault"},
      {"escape/victim.md", std::nullopt, "Path must stay inside the active vault"},
      {"escape/new.md", std::nullopt, "Path must stay inside the active vault"},
      {"victim.md", outside_.string(), "Vault path must match the active vault"},
      {"tmp/victim.md", "/", "Vault path must match the active vault"},
      {"victim.md", (active_ / "escape").string(), "Vault path must match the active vault"},
      {"n.md", (tmp_ / "gone").string(), "Active vault is not available"},
  };
  for (const auto& c : cases) {
    auto saved = save(c.path, runaway_text() + "\n", c.vault_path);
    ASSERT_FALSE(saved) << c.path;
    EXPECT_EQ(saved.error(), c.error) << c.path;
  }
  EXPECT_EQ(read_text_file(outside_ / "victim.md"), "victim");
  EXPECT_FALSE(fs::exists(outside_ / "new.md"));
  EXPECT_FALSE(fs::exists(*doctor_root_));
}

TEST_F(NoteSaveTest, WithoutAnActiveVaultOnlyARegisteredVaultIsWritten) {
  register_vaults({other_.string()}, std::nullopt);
  EXPECT_EQ(save("n.md", "x", outside_.string()).error(), "Vault path must match the active vault");
  EXPECT_FALSE(fs::exists(outside_ / "n.md"));
  EXPECT_EQ(save("n.md", "x").error(), "No active vault selected");
  ASSERT_TRUE(save("n.md", "x", other_.string()));
  EXPECT_TRUE(fs::exists(other_ / "n.md"));
}

TEST_F(NoteSaveTest, AnAbsolutePathInAnotherRegisteredVaultIsSavedThere) {
  const fs::path note = other_ / "o.md";
  ASSERT_TRUE(save(note.string(), "# Other\n"));
  EXPECT_TRUE(read_text_file(note).ends_with("# Other\n"));
  EXPECT_TRUE(self_writes_.contains(note));
}

// The next search must find what was saved, and the next listing read it
// again, however the note was named; a refused save marks nothing.
TEST_F(NoteSaveTest, ASaveMarksTheNoteForBothCaches) {
  using test_support::expected_marks;
  using test_support::take_vault_marks;
  const fs::path note = active_ / "Pond" / "lily.md";
  struct Case {
    std::string path;
    std::optional<std::string> vault_path;
  };
  const std::vector<Case> cases = {
      {"Pond/lily.md", std::nullopt},
      {"Pond/./../Pond/lily.md", active_.string()},
      {note.string(), std::nullopt},
  };
  take_vault_marks(active_);
  for (const auto& c : cases) {
    ASSERT_TRUE(save(c.path, "# Lily\n\npond " + c.path + "\n", c.vault_path)) << c.path;
    EXPECT_EQ(take_vault_marks(active_), expected_marks({note}, {"pond/lily.md"})) << c.path;
  }
  ASSERT_FALSE(save("Pond/lily.md", runaway_text()));
  EXPECT_EQ(take_vault_marks(active_), test_support::VaultMarks{});
}

}  // namespace
}  // namespace brelto::commands::testing
