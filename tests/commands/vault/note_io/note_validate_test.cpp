// validate_note_content on real notes: byte-for-byte comparison, the
// errors of a missing note or a folder, and that it leaves no trace.

#include "commands/vault/note_io/note_validate.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "note_io_fixture.hpp"

namespace brelto::commands::testing {
namespace {

class NoteValidateTest : public NoteIoTest {};

// The boundary's refusals are rows of the command refusal table
// (tests/commands/command_refusals_test.cpp).
TEST_F(NoteValidateTest, OnlyTheExactBytesMatch) {
  const std::string text = "---\n_modified: 2026-01-01T10:00:00+01:00\n---\n# Note\nline\n";
  write_text_file(active_ / "n.md", text);
  fs::create_directories(active_ / "folder");
  struct Case {
    std::string path;
    std::string content;
    Result<bool> reply;
  };
  const Case cases[] = {
      {"n.md", text, true},
      {(active_ / "n.md").string(), text, true},
      {"n.md", "---\r\n_modified: 2026-01-01T10:00:00+01:00\r\n---\r\n# Note\r\nline\r\n", false},
      {"n.md", text + " ", false},
      {"n.md", text.substr(0, text.size() - 1), false},
      {"n.md", "", false},
      {"folder", text, fail("Path is not a file: " + (active_ / "folder").string())},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validate_note_content(c.path, c.content, std::nullopt), c.reply) << c.path;
  }
  EXPECT_EQ(read_text_file(active_ / "n.md"), text);
}

TEST_F(NoteValidateTest, AnEmptyNoteMatchesTheEmptyText) {
  write_text_file(other_ / "empty.md", "");
  EXPECT_EQ(validate_note_content("empty.md", "", other_.string()), Result<bool>(true));
}

// Comparing is reading: without an active vault a folder that is no vault
// cannot be probed for a file's bytes (rows of the command refusal table),
// and a registered vault is compared.
TEST_F(NoteValidateTest, WithoutAnActiveVaultOnlyARegisteredVaultIsCompared) {
  register_vaults({other_.string()}, std::nullopt);
  write_text_file(other_ / "o.md", "o");
  EXPECT_EQ(validate_note_content("o.md", "o", other_.string()), Result<bool>(true));
}

}  // namespace
}  // namespace brelto::commands::testing
