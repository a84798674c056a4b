// The rewrite of old frontmatter to the tags contract: what changes in a
// note's text, what stays byte for byte, and which files of a vault it
// reaches.

#include "vault_lifecycle/migration/frontmatter_migration.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace brelto::vault_lifecycle {
namespace {

namespace fs = std::filesystem;
using test_support::read_text_file;
using test_support::TempFolder;
using test_support::write_text_file;

// Tests migrate_note_text on single notes and migrate_frontmatter_to_tags across a whole vault.
// Each table row gives the text before and the expected text after, with no value meaning no
// rewrite. Type-like keys become one tags line where the first tags or type key stood, some keys
// gain a leading underscore, listed keys are dropped along with their continuation lines, and line
// endings and the body stay byte for byte. Each rewrite is run a second time to show that another
// pass changes nothing. The vault walk is checked for which files it reaches, and for keeping file
// modes, logging each rewrite and failure, and following links only inside the vault.
struct TextCase {
  const char* name;
  std::string before;
  std::optional<std::string> after;  // none: left as it is
};

TEST(FrontmatterMigrationText, TableOfNotes) {
  // As the duplicate and collapse cases show, duplicates are matched without regard to case and
  // the first spelling is kept. Tags entries come before types in the merged line: tags a and c,
  // then types b and d, give a, c, b, d.
  const std::vector<TextCase> cases{
      {"type becomes a tags line in its place", "---\na: 1\ntype: Project\nb: 2\n---\n# Body\n",
       "---\na: 1\ntags: [\"Project\"]\nb: 2\n---\n# Body\n"},
      {"tags and a later type merge where tags stood", "---\ntags: [a, b]\nstatus: x\ntype: B\n---\nbody",
       "---\ntags: [\"a\", \"b\"]\nstatus: x\n---\nbody"},
      {"type as a block list", "---\ntype:\n  - Project\n  - \"Idea\"\nstatus: Active\n---\n",
       "---\ntags: [\"Project\", \"Idea\"]\nstatus: Active\n---\n"},
      {"Is A counts as a type, Title is renamed", "---\nIs A: Person\nTitle: A: b\n---\n",
       "---\ntags: [\"Person\"]\n_title: A: b\n---\n"},
      {"aliases goes with its items and a comment below it",
       "---\naliases:\n  - one\n  - two\n# about aliases\nkeep: yes\n---\ntext\n", "---\nkeep: yes\n---\ntext\n"},
      {"an empty type writes no tags line", "---\ntype:\nstatus: x\n---\n", "---\nstatus: x\n---\n"},
      {"tags alone stay even unnormalised", "---\ntags: [\"#A\", a]\nstatus: x\n---\n", std::nullopt},
      {"lines before the first key stay", "---\n# a comment\n\nicon: star\n---\n",
       "---\n# a comment\n\n_icon: star\n---\n"},
      {"CR LF kept, body byte for byte", "---\r\ntype: Project\r\nwidth: wide\r\n---\r\nline one\r\n\r\nline two",
       "---\r\ntags: [\"Project\"]\r\n_width: wide\r\n---\r\nline one\r\n\r\nline two"},
      {"every entry going leaves an empty line", "---\nsort: asc\ncolor: red\n---\nbody\n", "---\n\n---\nbody\n"},
      {"no frontmatter", "# Note\ntype: Project\n", std::nullopt},
      {"unclosed frontmatter", "---\ntype: Project\n", std::nullopt},
      {"keep keys only", "---\nstatus: Active\nrelated_to: \"[[x]]\"\n---\n", std::nullopt},
      {"a quote in a tag is escaped", "---\ntype: 'say \"hi\"'\n---\n", "---\ntags: [\"say \\\"hi\\\"\"]\n---\n"},
      {"duplicates across tags and type dropped, first spelling wins", "---\ntype: [Idea, idea, Note]\ntags: [note]\n---\n",
       "---\ntags: [\"note\", \"Idea\"]\n---\n"},
      {"two tags entries and two types collapse to one line", "---\ntags: a\nis_a: b\ntags: c\ntype: d\n---\n",
       "---\ntags: [\"a\", \"c\", \"b\", \"d\"]\n---\n"},
      {"quoted keys and renamed keys keep their continuation",
       "---\n\"archived\": true\nfavorite: |\n  yes\n---\n", "---\n_archived: true\n_favorite: |\n  yes\n---\n"},
      {"all drop keys", "---\nview: x\norder: 1\n_sort: a\n_color: b\n_order: c\nvisible: d\n_display: e\ntemplate: f\n"
                        "sidebar_label: g\nSidebar Label: h\n_sidebar_label: i\n_pinned_properties: j\n"
                        "_list_properties_display: k\nother: z\n---\n",
       "---\nother: z\n---\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No value means the note needs no change.
    const auto after = migrate_note_text(c.before);
    EXPECT_EQ(after, c.after);
    if (after) {
      // A migrated note must give no further rewrite, so repeated runs leave notes alone.
      EXPECT_EQ(migrate_note_text(*after), std::nullopt) << "a second run changes nothing";
    }
  }
}

// Surrounding spaces and letter case are ignored, but inner spacing is not, so "is  a" with two
// spaces is kept. Keys that already start with an underscore are also kept.
TEST(FrontmatterMigrationText, KeyActions) {
  EXPECT_EQ(legacy_frontmatter_keys("  TYPE ").kind, LegacyKeyKind::type);
  EXPECT_EQ(legacy_frontmatter_keys("IS A").kind, LegacyKeyKind::type);
  EXPECT_EQ(legacy_frontmatter_keys("Tags").kind, LegacyKeyKind::tags);
  // new_key gives the name a renamed key is written under.
  EXPECT_EQ(legacy_frontmatter_keys("Organized").new_key, "_organized");
  EXPECT_EQ(legacy_frontmatter_keys("is  a").kind, LegacyKeyKind::keep);
  EXPECT_EQ(legacy_frontmatter_keys("_title").kind, LegacyKeyKind::keep);
  // Each tag is quoted and the tags are joined with a comma and space, with no trailing newline.
  EXPECT_EQ(render_tags_line({"a", "b", "c"}), "tags: [\"a\", \"b\", \"c\"]");
}

// Only the two lower-case .md notes with legacy frontmatter are rewritten. caps.MD, .hidden.md,
// the note under .trash, plain.md without frontmatter, and notes reached only through links
// leading outside are left alone.
TEST(FrontmatterMigration, WalksTheVaultAndCountsRewrites) {
  TempFolder vault{"brelto-migration"};
  const std::string legacy = "---\ntype: Project\n---\nbody\n";
  write_text_file(vault / "a.md", legacy);
  write_text_file(vault / "deep" / "er" / "b.md", legacy);
  write_text_file(vault / "caps.MD", legacy);
  write_text_file(vault / ".trash" / "gone.md", legacy);
  write_text_file(vault / ".hidden.md", legacy);
  write_text_file(vault / "plain.md", "# no frontmatter\ntype: x\n");
  // A byte that cannot be valid UTF-8 makes the read fail. The walk logs the failure and carries
  // on instead of failing as a whole.
  write_text_file(vault / "bad.md", "---\ntype: \xff\n---\n");
  ::chmod((vault / "a.md").c_str(), 0640);
  // A loop back to the vault folder, and a link to a note outside it.
  fs::create_directory_symlink(vault.path(), vault / "deep" / "loop");
  TempFolder outside{"brelto-migration-outside"};
  write_text_file(outside / "theirs.md", legacy);
  fs::create_symlink(outside / "theirs.md", vault / "out.md");
  fs::create_directory_symlink(outside.path(), vault / "out_folder");

  test_support::ScopedLogCapture logs;
  auto first = migrate_frontmatter_to_tags(vault.path());
  ASSERT_TRUE(first) << first.error();
  // The directory link loop back to the vault does not stop the walk from finishing.
  EXPECT_EQ(first->count, 2u);
  std::vector<fs::path> rewritten = first->rewritten;
  // The list is sorted because the walk order is not fixed.
  std::sort(rewritten.begin(), rewritten.end());
  EXPECT_EQ(rewritten, (std::vector<fs::path>{vault / "a.md", vault / "deep" / "er" / "b.md"}));

  const std::string migrated = "---\ntags: [\"Project\"]\n---\nbody\n";
  EXPECT_EQ(read_text_file(vault / "a.md"), migrated);
  EXPECT_EQ(read_text_file(vault / "deep" / "er" / "b.md"), migrated);
  // The 0640 mode set earlier survives the rewrite.
  EXPECT_EQ(fs::status(vault / "a.md").permissions() & fs::perms::all, fs::perms(0640));
  for (const fs::path& untouched : {vault / "caps.MD", vault / ".trash" / "gone.md", vault / ".hidden.md",
                                    outside / "theirs.md"}) {
    EXPECT_EQ(read_text_file(untouched), legacy) << untouched;
  }
  // out.md stays a symlink, and its target outside the vault is checked above as unchanged.
  EXPECT_TRUE(fs::is_symlink(vault / "out.md"));

  const auto lines = logs.messages("brelto_lib::vault::migration");
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Migrated frontmatter to the tags contract: " + (vault / "a.md").string()),
            lines.end());
  bool bad_logged = false;
  for (const auto& line : lines) {
    // Only the start of the failure message is fixed: the note's full path and the read error. The
    // rest is not checked.
    bad_logged = bad_logged || line.starts_with("Failed to migrate " + (vault / "bad.md").string() + ": Failed to read ");
  }
  EXPECT_TRUE(bad_logged);

  // A second run over the same vault rewrites nothing.
  auto second = migrate_frontmatter_to_tags(vault.path());
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->count, 0u);
}

TEST(FrontmatterMigration, LinkedNoteInsideTheVaultIsWrittenThroughTheLink) {
  TempFolder vault{"brelto-migration"};
  write_text_file(vault / "real" / "note.md", "---\nicon: x\n---\n");
  // A link to a note inside the vault is followed and its target rewritten, while the link itself
  // stays.
  fs::create_symlink(vault / "real" / "note.md", vault / "alias.md");
  auto outcome = migrate_frontmatter_to_tags(vault.path());
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->count, 1u);  // the second path finds it migrated
  EXPECT_TRUE(fs::is_symlink(vault / "alias.md"));
  EXPECT_EQ(read_text_file(vault / "real" / "note.md"), "---\n_icon: x\n---\n");
}

TEST(FrontmatterMigration, VaultThatIsNoFolderFails) {
  TempFolder vault{"brelto-migration"};
  write_text_file(vault / "file.md", "x");
  for (const fs::path& path : {vault / "file.md", vault / "missing"}) {
    auto outcome = migrate_frontmatter_to_tags(path);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "Vault path does not exist or is not a directory: " + path.string());
  }
}

}  // namespace
}  // namespace brelto::vault_lifecycle
