// The note read commands on real vault folders: what each read returns, the
// counts of a note opened in the editor, the size and kind limits of the
// text file reader, and the vault look-up of reload_vault_entry.

#include "commands/vault/note_io/note_reads.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "note_io_fixture.hpp"

namespace brelto::commands::testing {
namespace {

class NoteReadsTest : public NoteIoTest {};

TEST_F(NoteReadsTest, ReadForOpenCountsTheTextInUtf16Units) {
  struct Case {
    std::string text;
    std::uint64_t bytes;
  };
  const Case cases[] = {
      {"", 0},
      {"\xF0\x9F\x98\x80", 2},  // one character of four bytes
      {"\xC3\xA9", 1},          // "é"
      {"# Title\n\nplain\n", 15},
  };
  for (const auto& c : cases) {
    write_text_file(active_ / "n.md", c.text);
    auto read = read_note_for_open("n.md", std::nullopt);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->content, c.text);
    EXPECT_EQ(read->counts.bytes, c.bytes) << c.text;
  }
}

TEST_F(NoteReadsTest, AnAbsolutePathInAnotherRegisteredVaultIsReadFromThere) {
  write_text_file(other_ / "sub" / "o.md", "other note");
  auto text = get_note_content((other_ / "sub" / "o.md").string(), std::nullopt);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "other note");
  // Relative paths are read from the vault named, else the active one.
  write_text_file(active_ / "sub" / "o.md", "active note");
  EXPECT_EQ(get_note_content("sub/o.md", std::nullopt), Result<std::string>("active note"));
  EXPECT_EQ(get_note_content("sub/o.md", other_.string()), Result<std::string>("other note"));
  // Into a subfolder and back out stays in the vault.
  EXPECT_EQ(get_note_content("sub/../sub/o.md", std::nullopt), Result<std::string>("active note"));
}

// The boundary's refusals are rows of the command refusal table
// (tests/commands/command_refusals_test.cpp).
TEST_F(NoteReadsTest, EveryReadGivesTheCheckAndReaderErrorsUnchanged) {
  fs::create_directories(active_ / "folder");
  write_text_file(active_ / "bad.md", "\xFF\xFE broken");
  struct Case {
    std::string path;
    std::optional<std::string> vault_path;
    std::string error;
  };
  const std::string active = active_.string();
  const Case cases[] = {
      {"folder", std::nullopt, "Path is not a file: " + active + "/folder"},
      {"bad.md", std::nullopt, "File is not valid UTF-8 text: " + active + "/bad.md"},
  };
  for (const auto& c : cases) {
    auto text = get_note_content(c.path, c.vault_path);
    ASSERT_FALSE(text) << c.path;
    EXPECT_EQ(text.error(), c.error) << c.path;
    auto opened = read_note_for_open(c.path, c.vault_path);
    ASSERT_FALSE(opened) << c.path;
    EXPECT_EQ(opened.error(), c.error) << c.path;
  }
}

// Without an active vault a read names a registered vault, as a write does
// (the refusals are rows of the command refusal table).
TEST_F(NoteReadsTest, NoActiveVaultAndNoVaultPathIsRefused) {
  write_text_file(active_ / "n.md", "x");
  register_vaults({active_.string()}, std::nullopt);
  EXPECT_EQ(get_note_content("n.md", active_.string()), Result<std::string>("x"));
}

// No read reaches a file outside the registered vaults while no vault is
// active (rows of the command refusal table); a registered vault is read.
TEST_F(NoteReadsTest, WithoutAnActiveVaultNoReadLeavesTheRegisteredVaults) {
  register_vaults({other_.string()}, std::nullopt);
  write_text_file(other_ / "o.md", "other");
  EXPECT_EQ(get_note_content("o.md", other_.string()), Result<std::string>("other"));
}

TEST_F(NoteReadsTest, VaultFileTextReadsOnlyTextFilesUpToTwoMebibytes) {
  const std::string limit(2097152, 'a');
  write_text_file(active_ / "exact.txt", limit);
  write_text_file(active_ / "over.txt", limit + "a");
  write_text_file(active_ / "note.md", "# note");
  write_text_file(active_ / "image.png", "png");
  write_text_file(active_ / "doc.pdf", "%PDF");
  write_text_file(active_ / "latin1.txt", "caf\xE9");
  struct Case {
    std::string path;
    Result<std::string> reply;
  };
  const Case cases[] = {
      {"exact.txt", limit},
      {"over.txt", fail("brelto:vault-file:tooLarge")},
      {"note.md", fail("brelto:vault-file:notText")},
      {"image.png", fail("brelto:vault-file:notText")},
      {"doc.pdf", fail("brelto:vault-file:notText")},
      {"latin1.txt", fail("brelto:vault-file:notUtf8")},
  };
  for (const auto& c : cases) {
    auto read = read_vault_file_text(c.path, std::nullopt);
    EXPECT_EQ(read.has_value(), c.reply.has_value()) << c.path;
    if (!read && !c.reply) {
      EXPECT_EQ(read.error(), c.reply.error()) << c.path;
    }
    if (read && c.reply) {
      EXPECT_TRUE(*read == *c.reply) << c.path;
    }
  }
}

TEST_F(NoteReadsTest, ReloadFindsTheVaultOfAnAbsolutePathItself) {
  write_text_file(other_ / "o.md", "---\n_title: Other\n---\n# Other note\n");
  write_text_file(active_ / "a.md", "# Active note\n");
  auto entry = reload_vault_entry((other_ / "o.md").string(), std::nullopt);
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(entry->path, (other_ / "o.md").string());
  EXPECT_EQ(entry->title, "Other note");

  auto relative = reload_vault_entry("a.md", std::nullopt);
  ASSERT_TRUE(relative) << relative.error();
  EXPECT_EQ(relative->path, (active_ / "a.md").string());
}

TEST_F(NoteReadsTest, ReloadPicksTheDeeperOfTwoNestedVaults) {
  const fs::path inner = active_ / "inner";
  write_text_file(inner / "n.md", "# Inner\n");
  register_vaults({inner.string(), active_.string()}, active_.string());
  auto found = known_vault_holding((inner / "n.md").string());
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, inner.string());
  // Relative, "~" and missing paths are left to the usual choice.
  EXPECT_EQ(known_vault_holding("n.md"), Result<std::optional<std::string>>(std::nullopt));
  EXPECT_EQ(known_vault_holding((inner / "missing.md").string()), Result<std::optional<std::string>>(std::nullopt));
}

TEST_F(NoteReadsTest, ReloadFailsOnAnUnreadableVaultListForAnExistingAbsolutePath) {
  write_text_file(active_ / "a.md", "# A\n");
  config_.write("vaults.json", "{not json");
  auto entry = reload_vault_entry((active_ / "a.md").string(), std::nullopt);
  ASSERT_FALSE(entry);
  EXPECT_TRUE(entry.error().starts_with("Failed to parse vault list: ")) << entry.error();
}

TEST_F(NoteReadsTest, ReadsLogOnlyTheBoundaryRefusals) {
  write_text_file(active_ / "a.md", "# A\n");
  log_lines();
  ASSERT_TRUE(get_note_content("a.md", std::nullopt));
  ASSERT_TRUE(read_note_for_open("a.md", std::nullopt));
  ASSERT_TRUE(reload_vault_entry("a.md", std::nullopt));
  EXPECT_TRUE(log_lines().empty());
  ASSERT_FALSE(get_note_content("../outside", std::nullopt));
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], (test_support::LogRecord{log::Level::Warn, "vault", "path rejected (outside root): ../outside"}));
}

}  // namespace
}  // namespace brelto::commands::testing
