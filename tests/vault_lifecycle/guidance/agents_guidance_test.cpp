// The vault's `AGENTS.md`: which copies are the app's, which may be
// replaced, and the writers that never overwrite the user's own text.

#include "vault_lifecycle/guidance/agents_guidance.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/temp_folder.hpp"
#include "vault_lifecycle/guidance/guidance_texts.hpp"

namespace brelto::vault_lifecycle {
namespace {

namespace fs = std::filesystem;
using test_support::read_text_file;
using test_support::TempFolder;
using test_support::write_text_file;

std::size_t line_count(std::string_view text) { return static_cast<std::size_t>(std::ranges::count(text, '\n')); }

// Puts a CR before each LF, so "a\nb\n" becomes "a\r\nb\r\n". Text that already has CR LF would
// gain a second CR, so callers pass LF-only text, which the first test checks the templates are.
std::string with_crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Gives each state a name so EXPECT_STREQ in the table test prints words instead of enum values.
// With no default in the switch, the final return covers any value outside the enum.
const char* state_name(AgentsGuidanceState state) {
  switch (state) {
    case AgentsGuidanceState::managed: return "managed";
    case AgentsGuidanceState::missing: return "missing";
    case AgentsGuidanceState::broken: return "broken";
    case AgentsGuidanceState::custom: return "custom";
  }
  return "?";
}

TEST(GuidanceTexts, TemplatesHaveTheirShape) {
  // These counts are counts of LF characters, so 81 and 70 hold only while each text ends in a
  // newline, which the loop below also requires.
  EXPECT_EQ(line_count(agents_md_template()), 81u);
  EXPECT_EQ(line_count(welcome_note_text()), 70u);
  EXPECT_TRUE(agents_md_template().starts_with("---\ntags: [\"note\", \"Topic\", \"Sample\"]\n_organized: true\n---\n"));
  EXPECT_NE(agents_md_template().find("\n# AGENTS.md\n\nThis is a brelto vault.\n"), std::string_view::npos);
  EXPECT_TRUE(welcome_note_text().ends_with("祝笔记愉快！👋\n"));
  EXPECT_NE(welcome_note_text().find("\n# 欢迎使用 brelto\n"), std::string_view::npos);
  // Five earlier AGENTS.md versions are kept so old copies can be recognised. Index 4 is checked
  // below for its different title line.
  ASSERT_EQ(superseded_agents_templates().size(), 5u);
  for (std::string_view text : {agents_md_template(), welcome_note_text()}) {
    EXPECT_EQ(text.find('\r'), std::string_view::npos);
    EXPECT_TRUE(text.ends_with("\n"));
  }
  for (const auto& earlier : superseded_agents_templates()) {
    EXPECT_EQ(earlier.find('\r'), std::string::npos);
    // Each earlier version must differ from the current template even after normalisation.
    // Otherwise the same text would be both managed and superseded.
    EXPECT_NE(normalize_guidance_text(earlier), normalize_guidance_text(agents_md_template()));
  }
  EXPECT_NE(superseded_agents_templates()[4].find("\n# AGENTS.md — brelto vault\n"), std::string::npos);
}

TEST(GuidanceTexts, NormalisingDropsCrLfAndOuterWhiteSpace) {
  // A leading CR LF and an ideographic space (U+3000) are stripped, as are the trailing CR LF and
  // LF. The inner CR LF becomes LF, which leaves "a\nb".
  EXPECT_EQ(normalize_guidance_text("\r\n\u3000 a\r\nb\r\n\n"), "a\nb");
  EXPECT_EQ(normalize_guidance_text("a\rb"), "a\rb");  // a lone CR stays
  // Empty and white-space-only text count as superseded, so a blank AGENTS.md is treated like an
  // outdated app copy.
  EXPECT_TRUE(is_superseded_agents_template(""));
  EXPECT_TRUE(is_superseded_agents_template(" \n\t"));
  // Blank lines around the text and CR LF line ends do not prevent a match, because the comparison
  // is made after normalisation.
  EXPECT_TRUE(is_superseded_agents_template("\n\n" + with_crlf(superseded_agents_templates()[0]) + "\r\n\r\n"));
  EXPECT_FALSE(is_superseded_agents_template(agents_md_template()));
  // One extra line from the user means an earlier template no longer matches, so user additions
  // are never treated as replaceable.
  EXPECT_FALSE(is_superseded_agents_template(superseded_agents_templates()[1] + "my own line\n"));
}

TEST(AgentsGuidanceState, TableOfFiles) {
  struct Case {
    const char* name;
    std::optional<std::string> text;  // none: no file
    AgentsGuidanceState state;
  };
  // An owned std::string copy, so that case texts can be built by concatenation.
  const std::string tmpl(agents_md_template());
  // Broken covers blank files, frontmatter with no body, a body that points at config/agents.md,
  // and each superseded template. Custom covers everything else the user wrote, including the
  // template plus one line, unclosed frontmatter and bytes that are not UTF-8.
  const std::vector<Case> cases{
      {"missing", std::nullopt, AgentsGuidanceState::missing},
      {"template", tmpl, AgentsGuidanceState::managed},
      {"template with CRLF and blank lines", "\r\n\r\n" + with_crlf(tmpl) + "\r\n \r\n", AgentsGuidanceState::managed},
      {"empty", "", AgentsGuidanceState::broken},
      {"white space only", " \n\t\n\u00a0", AgentsGuidanceState::broken},
      {"frontmatter only", "---\ntags: [a]\n---\n", AgentsGuidanceState::broken},
      {"frontmatter then blank lines, CRLF", "---\r\nx: 1\r\n---\r\n\r\n  \r\n", AgentsGuidanceState::broken},
      {"pointer to config", "# Mine\n\nSee config/agents.md for the rest.\nmore\n", AgentsGuidanceState::broken},
      {"superseded", superseded_agents_templates()[2], AgentsGuidanceState::broken},
      {"superseded title variant", superseded_agents_templates()[4], AgentsGuidanceState::broken},
      {"custom", "# My rules\n\nBe kind.\n", AgentsGuidanceState::custom},
      {"template with an added line", tmpl + "My line.\n", AgentsGuidanceState::custom},
      {"unclosed frontmatter", "---\ntags: [a]\n", AgentsGuidanceState::custom},
      {"not UTF-8", "\xff\xfe own bytes", AgentsGuidanceState::custom},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case stops one case's file from affecting the next.
    TempFolder vault{"brelto-guidance"};
    // In the missing case nothing is written, so AGENTS.md does not exist when it is classified.
    if (c.text) write_text_file(vault / "AGENTS.md", *c.text);
    const auto status = vault_ai_guidance_state(vault.path());
    EXPECT_STREQ(state_name(status.agents_state), state_name(c.state));
    // Only missing and broken may be restored, because managed is already current and custom
    // belongs to the user.
    const bool restorable = c.state == AgentsGuidanceState::missing || c.state == AgentsGuidanceState::broken;
    EXPECT_EQ(status.can_restore, restorable);
    // Replaceable exactly when restorable, except the app's own copy.
    EXPECT_EQ(agents_md_is_replaceable(vault / "AGENTS.md"), restorable);

    // Writing the template replaces what may be replaced and nothing else.
    auto written = write_agents_md_template(vault.path());
    // On success the result holds whether the file was replaced; on failure it holds a message,
    // which is printed here if the write errors.
    ASSERT_TRUE(written) << written.error();
    // True exactly for the missing and broken cases; managed and custom cases report false and
    // nothing is written.
    EXPECT_EQ(*written, restorable);
    if (restorable) {
      // After a restore the file equals the template byte for byte and classifies as managed.
      EXPECT_EQ(read_text_file(vault / "AGENTS.md"), tmpl);
      EXPECT_EQ(vault_ai_guidance_state(vault.path()).agents_state, AgentsGuidanceState::managed);
    } else if (c.text) {
      // A file that was not replaced keeps its exact bytes. The missing case never reaches this
      // branch because it is restorable.
      EXPECT_EQ(read_text_file(vault / "AGENTS.md"), *c.text);
    }
  }
}

// A directory or a FIFO at the AGENTS.md name classifies as custom. Writing the template must
// succeed and report false, leaving it in place.
TEST(AgentsGuidanceState, FolderOrFifoAtTheNameIsTheUsers) {
  TempFolder vault{"brelto-guidance"};
  fs::create_directories(vault / "AGENTS.md");
  EXPECT_EQ(vault_ai_guidance_state(vault.path()).agents_state, AgentsGuidanceState::custom);
  EXPECT_FALSE(write_agents_md_template(vault.path()).value());

  TempFolder other{"brelto-guidance"};
  // Mode 0600 makes the FIFO owner-only. The assertion stops the test if the FIFO cannot be
  // created.
  ASSERT_EQ(::mkfifo((other / "AGENTS.md").c_str(), 0600), 0);
  EXPECT_EQ(vault_ai_guidance_state(other.path()).agents_state, AgentsGuidanceState::custom);
  EXPECT_FALSE(write_agents_md_template(other.path()).value());
}

// A symlink inside the vault to an empty file in the vault counts as replaceable. The write goes
// through the link into real.md, and the link itself stays.
TEST(AgentsGuidanceWrite, ReplacingKeepsALinkAndFailsWithThePath) {
  TempFolder vault{"brelto-guidance"};
  write_text_file(vault / "real.md", "");
  fs::create_symlink("real.md", vault / "AGENTS.md");
  ASSERT_TRUE(write_agents_md_template(vault.path()).value());
  EXPECT_TRUE(fs::is_symlink(vault / "AGENTS.md"));
  EXPECT_EQ(read_text_file(vault / "real.md"), agents_md_template());

  // A vault path that does not exist gives an error naming the full AGENTS.md path, followed by
  // the OS message.
  const fs::path missing = vault / "missing";
  auto failed = write_agents_md_template(missing);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Failed to write " + (missing / "AGENTS.md").string() + ": No such file or directory");
}

// A link from AGENTS.md to a file outside the vault is neither written through nor replaced, even
// though its target is blank.
TEST(AgentsGuidanceWrite, LinksOutOfTheVaultAreNeitherWrittenThroughNorFollowed) {
  TempFolder vault{"brelto-guidance"};
  TempFolder outside{"brelto-guidance-outside"};
  write_text_file(outside / "blank.md", "");
  fs::create_symlink(outside / "blank.md", vault / "AGENTS.md");
  EXPECT_FALSE(write_agents_md_template(vault.path()).value());
  EXPECT_EQ(read_text_file(outside / "blank.md"), "");
  EXPECT_TRUE(fs::is_symlink(vault / "AGENTS.md"));

  // A legacy file in a linked-out config folder: not read in, not deleted,
  // and the folder it leads to stays.
  fs::remove(vault / "AGENTS.md");
  // The legacy file lives outside the vault; vault/config becomes a directory link to it on the
  // next line.
  write_text_file(outside / "config" / "agents.md", "# Someone else's\n");
  fs::create_directory_symlink(outside / "config", vault / "config");
  // With the legacy file behind a link that leads outward, migration neither copies nor deletes
  // it, so no AGENTS.md appears.
  auto outcome = migrate_config_agents_md(vault / "AGENTS.md", vault / "config" / "agents.md");
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_FALSE(outcome->migrated);
  EXPECT_FALSE(outcome->removed);
  // symlink_status is used so that a dangling link would also count as existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(vault / "AGENTS.md")));
  EXPECT_EQ(read_text_file(outside / "config" / "agents.md"), "# Someone else's\n");

  // The root linked out: the legacy text stays where it is.
  fs::remove(vault / "config");
  write_text_file(vault / "config" / "agents.md", "# Old guidance\n");
  // Now config is a real folder, but AGENTS.md links outward, so migration must not write into the
  // link's target.
  fs::create_symlink(outside / "blank.md", vault / "AGENTS.md");
  auto kept = migrate_config_agents_md(vault / "AGENTS.md", vault / "config" / "agents.md");
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_FALSE(kept->migrated);
  EXPECT_FALSE(kept->removed);
  EXPECT_EQ(read_text_file(outside / "blank.md"), "");
  EXPECT_EQ(read_text_file(vault / "config" / "agents.md"), "# Old guidance\n");

  // An empty folder the config link leads to is not removed.
  fs::remove_all(vault / "config");
  // This leaves outside/config empty, so only the link check keeps it from being removed.
  fs::remove(outside / "config" / "agents.md");
  fs::create_directory_symlink(outside / "config", vault / "config");
  // Reports false and does not remove the empty folder the link leads to.
  EXPECT_FALSE(remove_empty_config_dir(vault.path()).value());
  EXPECT_TRUE(fs::is_directory(outside / "config"));
}

// root and legacy hold the AGENTS.md and config/agents.md texts, with no value meaning no file.
// migrated and removed are the expected outcome flags.
struct LegacyCase {
  const char* name;
  std::optional<std::string> root;
  std::optional<std::string> legacy;
  bool migrated;
  bool removed;
};

TEST(ConfigAgentsMigration, TableOfLegacyFiles) {
  // CR LF line ends show that a migrated copy is byte for byte and not normalised.
  const std::string legacy_text = "# Old guidance\r\n\r\nKeep it.\r\n";
  // Migration happens only when the root is absent, blank or a pointer to config. An empty legacy
  // file is removed without migrating, a custom or current-template root keeps both files, and a
  // legacy file that is not UTF-8 is neither moved nor removed.
  const std::vector<LegacyCase> cases{
      {"no legacy file", std::string("# Mine\n"), std::nullopt, false, false},
      {"legacy with no root", std::nullopt, legacy_text, true, true},
      {"legacy with a pointer root", std::string("See config/agents.md\n"), legacy_text, true, true},
      {"legacy with a blank root", std::string("\n"), legacy_text, true, true},
      {"legacy with a custom root", std::string("# Mine\n"), legacy_text, false, false},
      {"legacy with the current template", std::string(agents_md_template()), legacy_text, false, false},
      {"empty legacy", std::string("# Mine\n"), std::string(), false, true},
      {"empty legacy, no root", std::nullopt, std::string(), false, true},
      {"legacy not UTF-8", std::nullopt, std::string("\xc3\x28"), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder vault{"brelto-legacy"};
    // config is created even when there is no legacy file, so only the file's presence varies
    // between cases.
    fs::create_directories(vault / "config");
    if (c.root) write_text_file(vault / "AGENTS.md", *c.root);
    if (c.legacy) write_text_file(vault / "config" / "agents.md", *c.legacy);
    auto outcome = migrate_config_agents_md(vault / "AGENTS.md", vault / "config" / "agents.md");
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->migrated, c.migrated);
    EXPECT_EQ(outcome->removed, c.removed);
    // The legacy file survives exactly when it existed and was not removed.
    EXPECT_EQ(fs::exists(vault / "config" / "agents.md"), c.legacy && !c.removed);
    if (c.migrated) {
      EXPECT_EQ(read_text_file(vault / "AGENTS.md"), *c.legacy);  // byte for byte, CR LF kept
    } else if (c.root) {
      EXPECT_EQ(read_text_file(vault / "AGENTS.md"), *c.root);
    } else {
      // With no root and nothing migrated, the migration creates no AGENTS.md.
      EXPECT_FALSE(fs::exists(vault / "AGENTS.md"));
    }
  }
}

TEST(ConfigAgentsMigration, FailuresLeaveTheLegacyFile) {
  // Root ignores permission bits, so the denied writes below could not be provoked.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  TempFolder vault{"brelto-legacy"};
  write_text_file(vault / "config" / "agents.md", "old\n");
  // With read and search only on the vault, the legacy file can still be read but AGENTS.md cannot
  // be created. The error names AGENTS.md without the vault path.
  fs::permissions(vault.path(), fs::perms::owner_read | fs::perms::owner_exec);
  auto outcome = migrate_config_agents_md(vault / "AGENTS.md", vault / "config" / "agents.md");
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "Failed to write AGENTS.md: Permission denied");
  EXPECT_EQ(read_text_file(vault / "config" / "agents.md"), "old\n");

  // The vault is writable again but config/ is not, so the failure now comes from removing the
  // legacy file and carries its own message.
  fs::permissions(vault.path(), fs::perms::owner_all);
  fs::permissions(vault / "config", fs::perms::owner_read | fs::perms::owner_exec);
  auto removal = migrate_config_agents_md(vault / "AGENTS.md", vault / "config" / "agents.md");
  ASSERT_FALSE(removal);
  EXPECT_EQ(removal.error(), "Failed to remove config/agents.md: Permission denied");
  // Restoring write permission lets the temporary tree be deleted.
  fs::permissions(vault / "config", fs::perms::owner_all);
}

// Only a real, empty config directory is removed. A hidden entry, a subfolder, a plain file named
// config and a link to an empty folder all stay.
TEST(ConfigFolderRemoval, OnlyAnEmptyFolderGoes) {
  struct Case {
    const char* name;
    // A plain function pointer is enough here, because each lambda in the table captures nothing
    // and so converts to it.
    void (*arrange)(const fs::path& vault);
    bool removed;
  };
  const std::vector<Case> cases{
      {"no config", [](const fs::path&) {}, false},
      {"empty folder", [](const fs::path& v) { fs::create_directories(v / "config"); }, true},
      {"holds a file", [](const fs::path& v) { write_text_file(v / "config" / "other.md", "x"); }, false},
      {"holds a hidden file", [](const fs::path& v) { write_text_file(v / "config" / ".keep", ""); }, false},
      {"holds a folder", [](const fs::path& v) { fs::create_directories(v / "config" / "sub"); }, false},
      {"a file named config", [](const fs::path& v) { write_text_file(v / "config", "x"); }, false},
      {"a link to an empty folder",
       [](const fs::path& v) {
         fs::create_directories(v / "elsewhere");
         fs::create_directory_symlink("elsewhere", v / "config");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder vault{"brelto-config"};
    c.arrange(vault.path());
    // Existence is recorded first with symlink_status, so a link named config counts even when its
    // target is not considered.
    const bool was_there = fs::exists(fs::symlink_status(vault / "config"));
    auto removed = remove_empty_config_dir(vault.path());
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(*removed, c.removed);
    EXPECT_EQ(fs::exists(fs::symlink_status(vault / "config")), was_there && !c.removed);
  }
  // After the table, a separate check confirms that the link's target folder survives as well as
  // the link.
  TempFolder vault{"brelto-config"};
  fs::create_directories(vault / "elsewhere");
  fs::create_directory_symlink("elsewhere", vault / "config");
  ASSERT_FALSE(remove_empty_config_dir(vault.path()).value());
  EXPECT_TRUE(fs::is_directory(vault / "elsewhere"));
}

TEST(ConfigFolderRemoval, UnlistableFolderFails) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads anywhere";
  TempFolder vault{"brelto-config"};
  fs::create_directories(vault / "config");
  // Write-only permission removes read and search, so listing config fails and the error names the
  // full path.
  fs::permissions(vault / "config", fs::perms::owner_write);
  auto removed = remove_empty_config_dir(vault.path());
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), "Failed to inspect " + (vault / "config").string() + ": Permission denied");
  // Restoring permissions lets the folder be deleted afterward.
  fs::permissions(vault / "config", fs::perms::owner_all);
}

// The welcome note is written only where nothing stands at its name. It is not written over the
// user's text or through a dangling link.
TEST(WelcomeNote, WrittenOnceNeverOverwritten) {
  TempFolder vault{"brelto-welcome"};
  auto written = write_welcome_note(vault.path());
  ASSERT_TRUE(written) << written.error();
  EXPECT_TRUE(*written);
  EXPECT_EQ(read_text_file(vault / "welcome_to_brelto.md"), welcome_note_text());

  write_text_file(vault / "welcome_to_brelto.md", "mine");
  EXPECT_FALSE(write_welcome_note(vault.path()).value());
  EXPECT_EQ(read_text_file(vault / "welcome_to_brelto.md"), "mine");

  TempFolder linked{"brelto-welcome"};
  fs::create_symlink(linked / "nowhere.md", linked / "welcome_to_brelto.md");
  EXPECT_FALSE(write_welcome_note(linked.path()).value());
  // nowhere.md staying absent shows that the dangling link was not followed.
  EXPECT_FALSE(fs::exists(linked / "nowhere.md"));

  // The error follows the AGENTS.md writer's form: the full path, then the OS message.
  const fs::path missing = vault / "missing";
  auto failed = write_welcome_note(missing);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(),
            "Failed to write " + (missing / "welcome_to_brelto.md").string() + ": No such file or directory");
}

}  // namespace
}  // namespace brelto::vault_lifecycle
