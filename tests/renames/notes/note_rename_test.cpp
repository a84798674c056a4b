// Renaming and moving notes in real temp vaults: the file that ends up on
// disk and its bytes, the reply, the links rewritten in the other notes,
// the marks the caches get, and that no transaction file outlives the
// operation (nor is the transaction folder made when nothing changes).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "renames/note_rename.hpp"
#include "renames/rename_transaction.hpp"
#include "support/path_arguments.hpp"
#include "support/scoped_cache_dir.hpp"
#include "support/temp_folder.hpp"
#include "support/vault_marks.hpp"

namespace brelto::renames {
namespace {

namespace fs = std::filesystem;
using test_support::read_text_file;
using test_support::take_vault_marks;
using test_support::write_text_file;

// A lone \xE9 byte followed by a newline is not a valid UTF-8 sequence, so any operation that
// reads this text fails with the read error checked below.
constexpr const char* kNotUtf8 = "# Caf\xE9\n";

class NoteRenameTest : public ::testing::Test {
 protected:
  // Drains marks from before the test, so each comparison sees only what the calls in the test
  // body left.
  void SetUp() override { take_vault_marks(vault_); }

  // Where rename transactions are kept; several tests check it does not exist afterwards, so a
  // finished or refused operation must leave none and one that changes nothing must never create
  // it.
  fs::path txn_dir() const { return vault_ / std::string(kRenameTxnFolder); }
  // Map of vault-relative path to file text, used to compare the whole tree before and after a
  // call.
  std::map<std::string, std::string> disk() const { return test_support::tree_of(vault_); }

  // The reply of a change that moved nothing.
  NoteRenameResult unchanged(const fs::path& note) const { return {note.string(), 0, 0}; }

  test_support::TempFolder tmp_{"brelto-note-rename"};
  // The vault is a subfolder of the temp folder, so tmp_ / "elsewhere" lies outside it and
  // remove_all(vault_) resets a case without removing tmp_.
  fs::path vault_ = tmp_ / "vault";
  test_support::ScopedCacheDir cache_;
};

TEST(UntitledFileName, NamesTheAppGaveNewNotes) {
  struct Case {
    const char* name;
    bool untitled;
  };
  // Accepted: lower-case "untitled-" or "untitled-note-", then digits (possibly none), then either
  // nothing or exactly ".md"; any other letter, letter case, trailing text or extension is
  // refused.
  const Case cases[] = {
      {"untitled-3.md", true},      {"untitled-12.md", true},   {"untitled-.md", true},
      {"untitled-note-7.md", true}, {"untitled-4", true},       {"untitled-note-.md", true},
      {"Untitled-3.md", false},     {"untitled.md", false},     {"untitled-3a.md", false},
      {"untitled-3.txt", false},    {"untitled-3.MD", false},   {"untitled-notes.md", false},
      {"notes.md", false},          {"xuntitled-3.md", false},  {"untitled-3.md.md", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_untitled_file_name(c.name), c.untitled) << c.name;
}

TEST(FrontmatterTitleValue, FirstNonEmptyTitleLineOfAClosedBlock) {
  struct Case {
    const char* text;
    std::optional<std::string> title;
  };
  // The block must start the text with "---" and be closed by a later "---" line; CRLF line ends
  // are accepted, blanks around key and value are trimmed, and the key must be exactly _title,
  // bare or in double quotes.
  const Case cases[] = {
      {"---\n_title: Plan\n---\nbody", "Plan"},
      {"---\r\n_title: Plan\r\n---\r\nbody", "Plan"},
      {"---\n  _title:   Spaced Out  \n---\n", "Spaced Out"},
      {"---\n\"_title\": Quoted Key\n---\n", "Quoted Key"},
      {"---\n_title: \"Double\"\n---\n", "Double"},
      {"---\n_title: 'Single'\n---\n", "Single"},
      // Double quotes go first, then apostrophes: what is left of each.
      {"---\n_title: \"'Both'\"\n---\n", "Both"},
      {"---\n_title: '\"Inner\"'\n---\n", "\"Inner\""},
      // An empty value is passed over for a later one.
      {"---\n_title:\n_title: \"\"\n_title: Later\n---\n", "Later"},
      {"---\n_title: \"\"\n---\n", std::nullopt},
      {"---\ntitle: Other key\n_titles: no\n---\n", std::nullopt},
      {"---\n_title: Never closed\n", std::nullopt},
      {"_title: Not a block\n", std::nullopt},
      {"# Heading\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(frontmatter_title_value(c.text), c.title) << c.text;
}

TEST(SetTitleFrontmatter, SetsOnlyTheTitleKey) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // No block: one is put in front of the text. A block without _title: the key goes last, before
  // the closing line. An existing _title: replaced in place, other keys kept in their order.
  const Case cases[] = {
      {"# Heading\n\nBody\n", "---\n_title: New Title\n---\n# Heading\n\nBody\n"},
      {"---\ntags: [a]\n---\n# Heading\n", "---\ntags: [a]\n_title: New Title\n---\n# Heading\n"},
      {"---\n_title: Old\nstatus: done\n---\nBody\n", "---\n_title: New Title\nstatus: done\n---\nBody\n"},
      // A block that never closes cannot be edited: the text stays.
      {"---\ntags: [a]\n# Heading\n", "---\ntags: [a]\n# Heading\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(set_title_frontmatter(c.text, "New Title"), c.expected) << c.text;
}

TEST_F(NoteRenameTest, RenameToTitleMovesTheFileAndSetsTheTitle) {
  struct Case {
    std::string label;
    std::map<std::string, std::string> files;
    std::string note;
    std::string title;
    std::optional<std::string> old_title;
    std::string new_name;
    std::string new_text;
  };
  // The file name is the trimmed title in lower case with blanks turned into one underscore ("
  // Fresh  Start \t" gives fresh_start.md) while the stored title keeps its inner spaces; a taken
  // name is numbered, so with meeting and meeting_2 taken it is meeting_3. When the title equals
  // the first heading or the given old title, no frontmatter is written and only the file moves.
  const std::vector<Case> cases = {
      {"title and file name change; the heading stays",
       {{"Project Plan.md", "# Project Plan\n\nBody\n"}},
       "Project Plan.md", "Project Plan B", std::nullopt, "project_plan_b.md",
       "---\n_title: Project Plan B\n---\n# Project Plan\n\nBody\n"},
      {"the title is trimmed",
       {{"a.md", "text\n"}},
       "a.md", "  Fresh  Start \t", std::nullopt, "fresh_start.md", "---\n_title: Fresh  Start\n---\ntext\n"},
      {"a clash is numbered after the names already taken",
       {{"meeting.md", "m"}, {"meeting_2.md", "m2"}, {"notes.md", "# Notes\n"}},
       "notes.md", "Meeting", std::nullopt, "meeting_3.md", "---\n_title: Meeting\n---\n# Notes\n"},
      {"the heading is the title already: only the file moves",
       {{"draft.md", "# Weekly Review\nx\n"}},
       "draft.md", "Weekly Review", std::nullopt, "weekly_review.md", "# Weekly Review\nx\n"},
      {"the page's old title decides that the title stayed",
       {{"draft.md", "x\n"}},
       "draft.md", "Kept", "Kept", "kept.md", "x\n"},
      {"a block that never closes keeps the text",
       {{"open.md", "---\ntags: [a]\nbody\n"}},
       "open.md", "Opened", std::nullopt, "opened.md", "---\ntags: [a]\nbody\n"},
      {"AGENTS.md below the root is renamed like any note",
       {{"notes/AGENTS.md", "Guide\n"}},
       "notes/AGENTS.md", "Agent Guide", std::nullopt, "notes/agent_guide.md",
       "---\n_title: Agent Guide\n---\nGuide\n"},
  };
  for (const auto& c : cases) {
    // Starts every case from an empty vault, so files of one case are not taken names in the next.
    fs::remove_all(vault_);
    for (const auto& [name, text] : c.files) write_text_file(vault_ / name, text);
    auto expected = disk();
    expected.erase(c.note);
    // Every other file must stay as it was; only the note leaves its old name and appears under
    // the new one with the new text.
    expected[c.new_name] = c.new_text;

    auto renamed = rename_note_to_title(vault_, vault_ / c.note, c.title, c.old_title);
    ASSERT_TRUE(renamed) << c.label << ": " << renamed.error();
    // No other note links to it, so zero notes updated and zero failed.
    EXPECT_EQ(*renamed, (NoteRenameResult{(vault_ / c.new_name).string(), 0, 0})) << c.label;
    EXPECT_EQ(disk(), expected) << c.label;
    EXPECT_FALSE(fs::exists(txn_dir())) << c.label;
  }
}

TEST_F(NoteRenameTest, ATitleThatKeepsTheFileNameRewritesOnlyTheTitleInPlace) {
  write_text_file(vault_ / "ideas.md", "Some text\n");
  write_text_file(vault_ / "AGENTS.md", "# Agents\n");
  write_text_file(vault_ / "links.md", "[[Ideas]] [[ideas]] [[Agents]]\n");
  take_vault_marks(vault_);

  // "IDEAS" maps to ideas.md again, but it is another title than "Ideas".
  auto renamed = rename_note_to_title(vault_, vault_ / "ideas.md", "IDEAS", std::nullopt);
  ASSERT_TRUE(renamed) << renamed.error();
  // The reply names the same path with zero counts, and links.md is not rewritten though it holds
  // "[[Ideas]]", since the note's path and key did not change.
  EXPECT_EQ(*renamed, unchanged(vault_ / "ideas.md"));
  EXPECT_EQ(read_text_file(vault_ / "ideas.md"), "---\n_title: IDEAS\n---\nSome text\n");
  // Only the note itself is marked, under its path and its relative key.
  EXPECT_EQ(take_vault_marks(vault_), test_support::expected_marks({vault_ / "ideas.md"}, {"ideas.md"}));

  // The vault root's own AGENTS.md never changes its name.
  renamed = rename_note_to_title(vault_, vault_ / "AGENTS.md", "Robot Rules", std::nullopt);
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_EQ(*renamed, unchanged(vault_ / "AGENTS.md"));
  // The title still goes into frontmatter, in front of the existing heading.
  EXPECT_EQ(read_text_file(vault_ / "AGENTS.md"), "---\n_title: Robot Rules\n---\n# Agents\n");

  // No link was touched, and nothing is left of the transactions.
  EXPECT_EQ(read_text_file(vault_ / "links.md"), "[[Ideas]] [[ideas]] [[Agents]]\n");
  EXPECT_FALSE(fs::exists(txn_dir()));

  // A note that is a link stays one, its file keeps its mode, and the
  // file behind it gets the title.
  write_text_file(vault_ / "real" / "plan.md", "Plan text\n");
  // Mode 0600 is set so the check below can tell whether the rewrite kept the original
  // permissions.
  fs::permissions(vault_ / "real" / "plan.md", fs::perms(0600));
  fs::create_symlink("real/plan.md", vault_ / "plan.md");
  // The note is reached through a file link; the rewrite must go to the file behind the link and
  // leave plan.md a link, not replace it with a regular file.
  renamed = rename_note_to_title(vault_, vault_ / "plan.md", "PLAN", std::nullopt);
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_TRUE(fs::is_symlink(vault_ / "plan.md"));
  EXPECT_EQ(read_text_file(vault_ / "real" / "plan.md"), "---\n_title: PLAN\n---\nPlan text\n");
  EXPECT_EQ(fs::status(vault_ / "real" / "plan.md").permissions() & fs::perms::all, fs::perms(0600));
}

// The same title with a matching file name, or the same file name, or a
// folder the note is in already: nothing is written, not even the
// transaction folder, and the caches are told nothing.
TEST_F(NoteRenameTest, NoChangeCreatesNothing) {
  write_text_file(vault_ / "ideas.md", "Some text\n");
  write_text_file(vault_ / "sub" / "Plan.md", "---\n_title: Big Plan\n---\nx\n");
  const auto before = disk();
  const fs::path ideas = vault_ / "ideas.md";
  const fs::path plan = vault_ / "sub" / "Plan.md";

  // Each call runs here, in order, while the vector is built; every one must succeed, report no
  // updates and leave the tree exactly as before.
  const std::vector<std::pair<std::string, Result<NoteRenameResult>>> calls = {
      {"same title", rename_note_to_title(vault_, ideas, "Ideas", std::nullopt)},
      {"same title, blanks around", rename_note_to_title(vault_, ideas, " Ideas\n", std::nullopt)},
      {"same page title", rename_note_to_title(vault_, ideas, "Ideas", std::string("Ideas"))},
      {"same file name", rename_note_file(vault_, ideas, "ideas")},
      {"same file name typed with .md", rename_note_file(vault_, ideas, " ideas.md ")},
      {"own folder", move_note_file(vault_, plan, vault_ / "sub")},
      {"own folder, another spelling", move_note_file(vault_, plan, vault_ / "sub" / ".." / "sub" / ".")},
      {"root folder of a root note", move_note_file(vault_, ideas, vault_)},
  };
  for (const auto& [label, result] : calls) {
    ASSERT_TRUE(result) << label << ": " << result.error();
    EXPECT_TRUE(result->updated_files == 0 && result->failed_updates == 0) << label;
    EXPECT_EQ(disk(), before) << label;
  }
  // An unchanged note is answered with its own path: calls[0] is the same title, calls[5] the move
  // into its own folder.
  EXPECT_EQ(calls[0].second->new_path, ideas.string());
  EXPECT_EQ(calls[5].second->new_path, plan.string());
  // None of the calls marked anything for the caches.
  EXPECT_EQ(take_vault_marks(vault_), test_support::VaultMarks{});
}

TEST_F(NoteRenameTest, RenameFileTakesTheTypedStem) {
  struct Case {
    const char* stem;
    std::string new_name;  // empty: the error below
    std::string error;
  };
  // The typed stem is trimmed, one trailing lower-case ".md" is dropped along with blanks before
  // it ("Report .md" gives Report), and ".md" is appended; ".MD" is kept as part of the stem. An
  // empty result and names with a slash, a reserved device name, a trailing dot or a "?" are
  // refused.
  const std::vector<Case> cases = {
      {"Report.md", "Report.md", ""},
      {"  Report  ", "Report.md", ""},
      {" Report.md ", "Report.md", ""},
      {"Report .md", "Report.md", ""},
      {"Report.md.md", "Report.md.md", ""},
      {"Report.MD", "Report.MD.md", ""},
      {".md", "", "New filename cannot be empty"},
      {"   ", "", "New filename cannot be empty"},
      {"a/b", "", "Invalid filename"},
      {"con", "", "Invalid filename"},
      {"trailing.", "", "Invalid filename"},
      {"what?", "", "Invalid filename"},
  };
  for (const auto& c : cases) {
    fs::remove_all(vault_);
    write_text_file(vault_ / "draft.md", "# Draft\n");
    const auto before = disk();
    auto renamed = rename_note_file(vault_, vault_ / "draft.md", c.stem);
    // A refusal must return exactly the expected message and touch no file.
    if (!c.error.empty()) {
      EXPECT_EQ(renamed, Result<NoteRenameResult>(fail(c.error))) << c.stem;
      EXPECT_EQ(disk(), before) << c.stem;
      continue;
    }
    ASSERT_TRUE(renamed) << c.stem << ": " << renamed.error();
    EXPECT_EQ(renamed->new_path, (vault_ / c.new_name).string()) << c.stem;
    // The vault holds just the renamed file, with its text unchanged.
    EXPECT_EQ(disk(), (std::map<std::string, std::string>{{c.new_name, "# Draft\n"}})) << c.stem;
  }
}

TEST_F(NoteRenameTest, RenameFileInLetterCaseOnly) {
  write_text_file(vault_ / "note.md", "---\n_title: x\n---\n");
  auto renamed = rename_note_file(vault_, vault_ / "note.md", "Note");
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_EQ(renamed->new_path, (vault_ / "Note.md").string());
  // Changing only the letter case must leave a single file under the new spelling, not the old
  // name or both.
  EXPECT_EQ(test_support::names_in(vault_), std::vector<std::string>{"Note.md"});
  EXPECT_EQ(read_text_file(vault_ / "Note.md"), "---\n_title: x\n---\n");
}

// A taken name is refused after the note went through the backup and back:
// both notes as they were, and no transaction file left.
TEST_F(NoteRenameTest, ATakenNameIsRefusedAndBothNotesStay) {
  write_text_file(vault_ / "draft.md", "draft\n");
  write_text_file(vault_ / "ideas.md", "ideas\n");
  write_text_file(vault_ / "sub" / "draft.md", "other draft\n");
  const auto before = disk();
  // Renaming onto ideas.md and moving into sub, which already holds a draft.md, are both refused
  // with the same message.
  EXPECT_EQ(rename_note_file(vault_, vault_ / "draft.md", "ideas"),
            Result<NoteRenameResult>(fail("A note with that name already exists")));
  EXPECT_EQ(move_note_file(vault_, vault_ / "draft.md", vault_ / "sub"),
            Result<NoteRenameResult>(fail("A note with that name already exists")));
  EXPECT_EQ(disk(), before);
  // The transaction folder used for the backup is gone again, and no marks were sent.
  EXPECT_FALSE(fs::exists(txn_dir()));
  EXPECT_EQ(take_vault_marks(vault_), test_support::VaultMarks{});
}

TEST_F(NoteRenameTest, EachOperationRefusesWhatItCannotDo) {
  write_text_file(vault_ / "note.md", "# Note\n");
  write_text_file(vault_ / "bytes.md", kNotUtf8);
  write_text_file(vault_ / "untitled-1.md", kNotUtf8);
  write_text_file(vault_ / "file.txt", "x");
  write_text_file(tmp_ / "elsewhere" / "keep.md", "x");
  const fs::path note = vault_ / "note.md";
  const fs::path missing = vault_ / "missing.md";
  const fs::path bytes = vault_ / "bytes.md";
  // Read failures carry the file path followed by this text.
  const std::string not_utf8 = ": stream did not contain valid UTF-8";
  const auto before = disk();

  // Missing files, blank input and unreadable text are refused by all three operations; the move
  // also refuses a missing folder, a regular file given as folder and any folder outside the
  // vault, including its parent reached through "..".
  const std::vector<std::pair<Result<NoteRenameResult>, std::string>> cases = {
      {rename_note_to_title(vault_, missing, "X", std::nullopt), "File does not exist: " + missing.string()},
      {rename_note_to_title(vault_, note, " \t\n", std::nullopt), "New title cannot be empty"},
      {rename_note_to_title(vault_, bytes, "Cafe", std::nullopt), "Failed to read " + bytes.string() + not_utf8},
      {rename_note_file(vault_, missing, "x"), "File does not exist: " + missing.string()},
      {rename_note_file(vault_, note, ""), "New filename cannot be empty"},
      {rename_note_file(vault_, bytes, "cafe"), "Failed to read " + bytes.string() + not_utf8},
      {move_note_file(vault_, missing, vault_), "File does not exist: " + missing.string()},
      {move_note_file(vault_, note, vault_ / "nowhere"), "Folder does not exist: " + (vault_ / "nowhere").string()},
      {move_note_file(vault_, note, vault_ / "file.txt"),
       "Folder is not a directory: " + (vault_ / "file.txt").string()},
      {move_note_file(vault_, note, tmp_ / "elsewhere"), "Path must stay inside the active vault"},
      {move_note_file(vault_, note, vault_ / ".."), "Path must stay inside the active vault"},
  };
  for (const auto& [result, error] : cases) EXPECT_EQ(result, Result<NoteRenameResult>(fail(error))) << error;
  // untitled-1.md holds invalid UTF-8 too: the automatic rename reports the read failure instead
  // of answering that there is nothing to do.
  auto untitled = auto_rename_untitled_note(vault_, vault_ / "untitled-1.md");
  EXPECT_EQ(untitled.error(), "Failed to read " + (vault_ / "untitled-1.md").string() + not_utf8);
  // None of the refusals changed a file or left a transaction folder.
  EXPECT_EQ(disk(), before);
  EXPECT_FALSE(fs::exists(txn_dir()));
}

TEST_F(NoteRenameTest, AutoRenameFollowsTheFirstHeadingOfAnUntitledNote) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<std::string> new_name;  // none: answered none, nothing touched
  };
  // Only a first-level heading that is the first content after any frontmatter and blank lines
  // renames the note; emphasis marks are dropped ("Weekly **review**" gives weekly_review). A
  // heading further down, a deeper level, an empty heading or a name that is not an untitled one
  // gives none.
  const std::vector<Case> cases = {
      {"untitled-4.md", "# Weekly review\n\nNotes\n", "weekly_review.md"},
      {"untitled-4.md", "---\ntags: [a]\n---\n\n# Weekly **review**\n", "weekly_review.md"},
      {"untitled-.md", "# Empty Number\n", "empty_number.md"},
      {"untitled-note-7.md", "# Seven\n", "seven.md"},
      {"untitled-4.md", "Ordinary text\n# Later heading\n", std::nullopt},
      {"untitled-4.md", "## Second level\n", std::nullopt},
      {"untitled-4.md", "#\n", std::nullopt},
      {"ideas.md", "# Ideas Anew\n", std::nullopt},
      {"Untitled-3.md", "# Capital\n", std::nullopt},
      {"untitled-notes.md", "# Words\n", std::nullopt},
  };
  for (const auto& c : cases) {
    fs::remove_all(vault_);
    write_text_file(vault_ / c.name, c.text);
    // weekly_review.md is taken in every case, so a heading that maps to it is numbered
    // weekly_review_2.md.
    write_text_file(vault_ / "weekly_review.md", "taken\n");
    const auto before = disk();
    auto renamed = auto_rename_untitled_note(vault_, vault_ / c.name);
    ASSERT_TRUE(renamed) << c.name << ": " << renamed.error();
    if (!c.new_name) {
      EXPECT_EQ(*renamed, std::nullopt) << c.name << " " << c.text;
      EXPECT_EQ(disk(), before) << c.name;
      continue;
    }
    // The heading is the title already: the text stays, only the name moves
    // (numbered when taken).
    std::string new_name = *c.new_name == "weekly_review.md" ? "weekly_review_2.md" : *c.new_name;
    ASSERT_TRUE(renamed->has_value()) << c.name;
    EXPECT_EQ(**renamed, (NoteRenameResult{(vault_ / new_name).string(), 0, 0})) << c.name;
    auto expected = before;
    expected.erase(c.name);
    expected[new_name] = c.text;
    EXPECT_EQ(disk(), expected) << c.name;
  }
  // A path without a file name is no untitled note.
  EXPECT_EQ(auto_rename_untitled_note(vault_, vault_ / "untitled-9.md" / ""),
            Result<std::optional<NoteRenameResult>>());
}

// The links to the note by its old title, its old path and its old name are
// rewritten to its new path in every other note; a note that cannot be
// read counts as failed; the caches hear of the old path, the new one and
// every note rewritten.
TEST_F(NoteRenameTest, ARenameRewritesTheLinksToTheNote) {
  // The renamed note's own link stays, since the note is skipped during the rewrite.
  const std::string note_text = "# Roadmap\n[[Roadmap]] stays in the note itself\n";
  write_text_file(vault_ / "plans" / "road-map.md", note_text);
  write_text_file(vault_ / "a.md", "See [[Roadmap]] and [[Roadmap|the plan]].\n");
  write_text_file(vault_ / "b.md", "[[plans/road-map]]\n");
  write_text_file(vault_ / "deep" / "c.md", "[[road-map]] [[roadmap]] [[Roadmap.md]]\n");
  write_text_file(vault_ / "d.md", "no links\n");
  // The \xFF byte makes broken.md unreadable as UTF-8: it is the one failed update each time, and
  // its link stays.
  write_text_file(vault_ / "broken.md", "[[Roadmap]] \xFF\n");
  take_vault_marks(vault_);

  struct Step {
    std::string label;
    std::function<Result<NoteRenameResult>()> run;
    fs::path new_path;
    std::string new_key;
  };
  const fs::path first = vault_ / "plans" / "road-map.md";
  const std::vector<Step> steps = {
      {"title", [&] { return rename_note_to_title(vault_, first, "Roadmap 2025", std::nullopt); },
       vault_ / "plans" / "roadmap_2025.md", "plans/roadmap_2025"},
      {"file name", [&] { return rename_note_file(vault_, vault_ / "plans" / "roadmap_2025.md", "Road Map"); },
       vault_ / "plans" / "Road Map.md", "plans/Road Map"},
      {"move", [&] { return move_note_file(vault_, vault_ / "plans" / "Road Map.md", vault_ / "deep"); },
       vault_ / "deep" / "Road Map.md", "deep/Road Map"},
  };

  // The first rename: every link form that names the note.
  auto renamed = steps[0].run();
  ASSERT_TRUE(renamed) << renamed.error();
  // 3 updated (a.md, b.md, deep/c.md) and 1 failed (broken.md). Links are matched by the heading
  // Roadmap, the key plans/road-map and its last segment road-map; "[[roadmap]]" differs in case
  // and "[[Roadmap.md]]" has an extension, so both stay.
  EXPECT_EQ(*renamed, (NoteRenameResult{steps[0].new_path.string(), 3, 1}));
  EXPECT_EQ(read_text_file(vault_ / "a.md"), "See [[plans/roadmap_2025]] and [[plans/roadmap_2025|the plan]].\n");
  EXPECT_EQ(read_text_file(vault_ / "b.md"), "[[plans/roadmap_2025]]\n");
  EXPECT_EQ(read_text_file(vault_ / "deep" / "c.md"), "[[plans/roadmap_2025]] [[roadmap]] [[Roadmap.md]]\n");
  EXPECT_EQ(read_text_file(vault_ / "broken.md"), "[[Roadmap]] \xFF\n");
  // The heading differs from the new title, so frontmatter with the title is put in front of the
  // unchanged text.
  EXPECT_EQ(read_text_file(steps[0].new_path), "---\n_title: Roadmap 2025\n---\n" + note_text);
  // Marks cover the old path, the new path and the three rewritten notes, each with its relative
  // key; broken.md gets none.
  EXPECT_EQ(take_vault_marks(vault_),
            test_support::expected_marks({first, steps[0].new_path, vault_ / "a.md", vault_ / "b.md",
                                          vault_ / "deep" / "c.md"},
                                         {"plans/road-map.md", "plans/roadmap_2025.md", "a.md", "b.md", "deep/c.md"}));
  EXPECT_FALSE(fs::exists(txn_dir()));

  // Then the links follow each later rename and move.
  for (std::size_t i = 1; i < steps.size(); ++i) {
    renamed = steps[i].run();
    ASSERT_TRUE(renamed) << steps[i].label << ": " << renamed.error();
    // Each later step names the note by its previous key, which the earlier step wrote into a.md
    // and b.md, so the same three notes update and broken.md fails again.
    EXPECT_EQ(*renamed, (NoteRenameResult{steps[i].new_path.string(), 3, 1})) << steps[i].label;
    const std::string key = steps[i].new_key;
    EXPECT_EQ(read_text_file(vault_ / "a.md"), "See [[" + key + "]] and [[" + key + "|the plan]].\n");
    EXPECT_EQ(read_text_file(vault_ / "b.md"), "[[" + key + "]]\n");
    EXPECT_FALSE(fs::exists(txn_dir())) << steps[i].label;
  }
  // After the move the note sits in deep beside c.md, and nothing is left in plans.
  EXPECT_EQ(test_support::names_in(vault_ / "deep"), (std::vector<std::string>{"Road Map.md", "c.md"}));
  EXPECT_TRUE(fs::is_empty(vault_ / "plans"));
}

// Each operation first settles what an interrupted rename left: here a
// note that sits only in its backup goes back to its old path.
TEST_F(NoteRenameTest, AnInterruptedRenameIsSettledFirst) {
  write_text_file(vault_ / "lost.md", "# Lost\n");
  write_text_file(vault_ / "draft.md", "# Draft\n");
  {
    // Scoped so the transaction folder and handle are destroyed before the rename below runs;
    // writing the transaction leaves lost.md only in its backup, as the assertion after the block
    // checks.
    auto dir = rename_txn_dir(vault_);
    ASSERT_TRUE(dir) << dir.error();
    auto handle = prepare_rename_transaction(dir->path(), (vault_ / "lost.md").string(), vault_ / "lost.md");
    ASSERT_TRUE(handle) << handle.error();
    ASSERT_TRUE(write_rename_transaction(*handle, vault_ / "found.md"));
  }
  ASSERT_FALSE(fs::exists(vault_ / "lost.md"));

  // The rename of an unrelated note must first restore lost.md from its backup; found.md, the
  // target recorded in the transaction, never appears.
  auto renamed = rename_note_file(vault_, vault_ / "draft.md", "final");
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_EQ(disk(), (std::map<std::string, std::string>{{"lost.md", "# Lost\n"}, {"final.md", "# Draft\n"}}));
}

}  // namespace
}  // namespace brelto::renames
