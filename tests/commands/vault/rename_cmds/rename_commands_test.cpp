// The rename and move commands through the registry, in the fixture's two
// registered vaults: one argument record under `args`, the vault the note
// is really in, the move's folder checks, and the replies as JSON text.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "commands/command_fixture.hpp"
#include "commands/vault/rename_cmds/rename_command_args.hpp"
#include "json/record.hpp"
#include "support/path_arguments.hpp"
#include "support/temp_folder.hpp"
#include "support/vault_marks.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;
using Json = json::Value;
using test_support::read_text_file;
using test_support::write_text_file;

// Fixture with both vaults registered. Its links.md files link [[o]], a name that only the other
// vault holds, so a test can see whether a rename in one vault reached into the other.
class RenameCommandsTest : public CommandTest {
 protected:
  // Every test starts from these six notes; inner.md in sub gives the move tests a note that is
  // already inside a folder.
  void SetUp() override {
    register_both();
    write_text_file(active_ / "note.md", "# Note\n");
    write_text_file(active_ / "links.md", "[[Note]] [[o]]\n");
    write_text_file(active_ / "sub" / "inner.md", "# Inner\n");
    write_text_file(active_ / "n.md", "plain");
    write_text_file(other_ / "o.md", "# O\n");
    write_text_file(other_ / "links.md", "[[O]] [[o]]\n");
  }

  // Wraps the arguments under the single "args" key that every rename command requires; tests that
  // send a different payload shape call run directly.
  Result<std::string> call(std::string_view command, Json args) {
    return run(command, Json{{"args", std::move(args)}});
  }

  // Builds the expected success text as one compact JSON object. For example, reply(active_ /
  // "fresh.md", 1) stands for a rename to fresh.md that rewrote one other note and had no
  // failures.
  static std::string reply(const fs::path& new_path, std::uint64_t updated, std::uint64_t failed = 0) {
    return json::write_compact(
        Json{{"new_path", new_path.string()}, {"updated_files", updated}, {"failed_updates", failed}});
  }
  // Lets an expected error be compared directly with a command's Result<std::string>.
  static Result<std::string> error(std::string text) { return fail(std::move(text)); }

  // One map of both vaults, with the other vault's paths under "other/" so that its links.md stays
  // a separate entry from the active one. Equal snapshots before and after a call prove that a
  // refused call wrote nothing.
  std::map<std::string, std::string> vaults() const {
    auto tree = test_support::tree_of(active_);
    for (auto& [path, held] : test_support::tree_of(other_)) tree["other/" + path] = held;
    return tree;
  }
};

TEST_F(RenameCommandsTest, ArgumentsAreOneRecordUnderArgs) {
  const std::string a = active_.string();
  // Every refusal below starts with this text and then the command's name, because the whole args
  // record is read as one field.
  const std::string prefix = "invalid args `args` for command `";
  struct Case {
    std::string command;
    Json payload;
    std::string cause;
  };
  // Each case lacks a field, gives one of the wrong type, gives an array of the wrong length (3
  // where the record has 4 fields), sends no record at all, or gives a renames item that is
  // missing new_path.
  const std::vector<Case> cases = {
      {"rename_note", {{"args", {{"vaultPath", a}, {"oldPath", "note.md"}, {"oldTitle", "Note"}}}},
       "missing field `newTitle`"},
      {"rename_note", {{"args", {{"vaultPath", a}, {"oldPath", "note.md"}, {"newTitle", 5}}}},
       "invalid type: integer `5`, expected a string"},
      {"rename_note", {{"args", Json::array({a, "note.md", "New"})}},
       "invalid length 3, expected struct RenameNoteCommandArgs with 4 elements"},
      {"rename_note", {{"args", "note.md"}}, "invalid type: string \"note.md\", expected struct RenameNoteCommandArgs"},
      {"rename_note", {{"vaultPath", a}}, "command rename_note missing required key args"},
      {"rename_note_filename", {{"args", {{"vaultPath", a}, {"oldPath", "note.md"}}}},
       "missing field `newFilenameStem`"},
      {"move_note_to_folder", {{"args", {{"vaultPath", a}, {"oldPath", "note.md"}}}}, "missing field `folderPath`"},
      {"auto_rename_untitled", {{"args", {{"vaultPath", a}}}}, "missing field `notePath`"},
      {"detect_renames", {{"args", Json::object()}}, "missing field `vaultPath`"},
      {"update_wikilinks_for_renames", {{"args", {{"vaultPath", a}}}}, "missing field `renames`"},
      {"update_wikilinks_for_renames", {{"args", {{"vaultPath", a}, {"renames", Json::object()}}}},
       "invalid type: map, expected a sequence"},
      {"update_wikilinks_for_renames",
       {{"args", {{"vaultPath", a}, {"renames", Json::array({Json{{"old_path", "a.md"}}})}}}},
       "missing field `new_path`"},
  };
  // Snapshot taken so the loop can show that no refusal wrote a file.
  const auto before = vaults();
  for (const auto& c : cases) {
    // For example, the first case expects "invalid args `args` for command `rename_note`: missing
    // field `newTitle`".
    EXPECT_EQ(run(c.command, c.payload), error(prefix + c.command + "`: " + c.cause)) << c.payload.dump();
  }
  EXPECT_EQ(vaults(), before);

  // A key given twice is the record's refusal; the page's channel itself
  // keeps only the last of two equal keys.
  auto twice = json::read<RenameNoteCommandArgs>(
      R"({"vaultPath":"a","oldPath":"b","newTitle":"c","oldPath":"d"})");
  // The record reader itself refuses the second "oldPath" and does not let either value win.
  ASSERT_FALSE(twice);
  EXPECT_TRUE(twice.error().starts_with("duplicate field `oldPath`")) << twice.error();
}

// The calls form a chain: each one uses the path that the previous call produced.
TEST_F(RenameCommandsTest, ArraysAndObjectsReadAlike) {
  const std::string a = active_.string();
  // oldTitle may be absent (or null) in an object, and must be there in an
  // array.
  EXPECT_EQ(call("rename_note", Json::array({a, "note.md", "Fresh", nullptr})),
            Result<std::string>(reply(active_ / "fresh.md", 1)));
  // The title "Fresh" becomes the file fresh.md, and the [[Note]] link follows it, which is why
  // the reply counts 1. [[o]] points into the other vault and stays unchanged.
  EXPECT_EQ(read_text_file(active_ / "links.md"), "[[fresh]] [[o]]\n");
  // rename_note_filename keeps the stem as given, so "Note" becomes Note.md with a capital letter,
  // unlike rename_note's lowercase.
  EXPECT_EQ(call("rename_note_filename", Json::array({a, "fresh.md", "Note"})),
            Result<std::string>(reply(active_ / "Note.md", 1)));
  // After the move the link needs the folder prefix, as the next check shows.
  EXPECT_EQ(call("move_note_to_folder", Json::array({a, "Note.md", "sub"})),
            Result<std::string>(reply(active_ / "sub" / "Note.md", 1)));
  EXPECT_EQ(read_text_file(active_ / "links.md"), "[[sub/Note]] [[o]]\n");
  // Each rename is written as an [old, new] pair array, and the reply is a bare count rather than
  // an object.
  EXPECT_EQ(call("update_wikilinks_for_renames",
                 Json::array({a, Json::array({Json::array({"sub/Note.md", "Note.md"})})})),
            Result<std::string>("1"));
  EXPECT_EQ(read_text_file(active_ / "links.md"), "[[Note]] [[o]]\n");
}

// The new file name is derived from the title: "Big Idea" becomes big_idea.md.
TEST_F(RenameCommandsTest, RenameNoteRepliesWithTheNewPathAndTheCounts) {
  const std::string a = active_.string();
  EXPECT_EQ(call("rename_note", {{"vaultPath", a}, {"oldPath", "note.md"}, {"newTitle", "Big Idea"}}),
            Result<std::string>(reply(active_ / "big_idea.md", 1)));
  // The new title goes into front matter that did not exist before, and the body is kept.
  EXPECT_EQ(read_text_file(active_ / "big_idea.md"), "---\n_title: Big Idea\n---\n# Note\n");
  EXPECT_EQ(read_text_file(active_ / "links.md"), "[[big_idea]] [[o]]\n");
  // The same title again: nothing to do.
  EXPECT_EQ(call("rename_note", {{"vaultPath", a}, {"oldPath", a + "/big_idea.md"}, {"newTitle", "Big Idea"},
                                 {"oldTitle", "Big Idea"}}),
            Result<std::string>(reply(active_ / "big_idea.md", 0)));
  // A title made only of spaces counts as empty.
  EXPECT_EQ(call("rename_note", {{"vaultPath", a}, {"oldPath", "big_idea.md"}, {"newTitle", "  "}}),
            error("New title cannot be empty"));
  // The stem "n" would land on the existing n.md.
  EXPECT_EQ(call("rename_note_filename", {{"vaultPath", a}, {"oldPath", "big_idea.md"}, {"newFilenameStem", "n"}}),
            error("A note with that name already exists"));
  // A slash in a stem is refused and is not taken as a folder.
  EXPECT_EQ(call("rename_note_filename", {{"vaultPath", a}, {"oldPath", "big_idea.md"}, {"newFilenameStem", "a/b"}}),
            error("Invalid filename"));
  // No transaction folder is left behind after the successes and refusals above.
  EXPECT_FALSE(fs::exists(active_ / ".brelto-rename-txn"));
}

// A note named by its absolute path is renamed in the known vault that
// holds it, whatever vault the page named; its links are rewritten in that
// vault only.
TEST_F(RenameCommandsTest, TheNoteIsRenamedInTheVaultThatHoldsIt) {
  // The same absolute path is tried with the active vault named and with a folder outside both
  // vaults named.
  const std::string a = active_.string();
  const std::string o = other_.string();
  const std::string x = outside_.string();
  for (const std::string& named : {a, x}) {
    // The other vault is rebuilt in each round, so the second round again finds o.md and its
    // links.
    fs::remove_all(other_);
    write_text_file(other_ / "o.md", "# O\n");
    write_text_file(other_ / "links.md", "[[O]] [[o]]\n");
    // The reply path lies in the other vault, even though the caller named a different vault.
    EXPECT_EQ(call("rename_note", {{"vaultPath", named}, {"oldPath", o + "/o.md"}, {"newTitle", "Moved"}}),
              Result<std::string>(reply(other_ / "moved.md", 1)))
        << named;
    // Both [[O]] and [[o]] are rewritten, and they count as one updated note.
    EXPECT_EQ(read_text_file(other_ / "links.md"), "[[moved]] [[moved]]\n") << named;
    // The [[o]] link in the active vault is not touched.
    EXPECT_EQ(read_text_file(active_ / "links.md"), "[[Note]] [[o]]\n") << named;
  }
  // A relative path gets no second look.
  EXPECT_EQ(call("rename_note", {{"vaultPath", x}, {"oldPath", "moved.md"}, {"newTitle", "Back"}}),
            error("Vault path must match the active vault"));
  // A relative path is looked up in the active vault only, and moved.md now lives in the other
  // vault.
  EXPECT_EQ(call("rename_note_filename", {{"vaultPath", a}, {"oldPath", "moved.md"}, {"newFilenameStem", "back"}}),
            error("File does not exist"));
  // Neither vault holds it.
  write_text_file(outside_ / "x.md", "x");
  // The absolute path exists, but no known vault holds it.
  EXPECT_EQ(call("rename_note_filename", {{"vaultPath", a}, {"oldPath", x + "/x.md"}, {"newFilenameStem", "y"}}),
            error("Path must stay inside the active vault"));
  // The auto-rename is refused at the vault check, before its note is looked at.
  EXPECT_EQ(call("auto_rename_untitled", {{"vaultPath", x}, {"notePath", x + "/x.md"}}),
            error("Vault path must match the active vault"));
}

// The move's folder is one of the active vault: a note found in another
// vault cannot be moved into it, nor into a folder of its own vault.
TEST_F(RenameCommandsTest, AMoveNeverCrossesVaults) {
  // Each refused move below involves two vaults, through the note, the folder or both.
  const std::string a = active_.string();
  const std::string o = other_.string();
  // The other vault gets a sub folder too, so the refusals cannot come from a missing folder.
  fs::create_directories(other_ / "sub");
  const auto before = vaults();
  // A relative folder is resolved in the active vault, while the note is in the other vault.
  EXPECT_EQ(call("move_note_to_folder", {{"vaultPath", a}, {"oldPath", o + "/o.md"}, {"folderPath", "sub"}}),
            error("Path must stay inside the active vault"));
  EXPECT_EQ(call("move_note_to_folder", {{"vaultPath", a}, {"oldPath", o + "/o.md"}, {"folderPath", a + "/sub"}}),
            error("Path must stay inside the active vault"));
  // The note is in the active vault, but the folder is in the other vault.
  EXPECT_EQ(call("move_note_to_folder", {{"vaultPath", a}, {"oldPath", a + "/note.md"}, {"folderPath", o + "/sub"}}),
            error("Path must stay inside the active vault"));
  // None of the three refusals moved or rewrote anything.
  EXPECT_EQ(vaults(), before);
  // Named as its own vault, the other vault's note moves within it.
  EXPECT_EQ(call("move_note_to_folder", {{"vaultPath", o}, {"oldPath", "o.md"}, {"folderPath", "sub"}}),
            Result<std::string>(reply(other_ / "sub" / "o.md", 1)));
  // The move rewrote both spellings of the link, and the reply counted one note.
  EXPECT_EQ(read_text_file(other_ / "links.md"), "[[sub/o]] [[sub/o]]\n");
}

// The folder of each refused move is checked against n.md, and sub/n.md is added so that sub is
// already taken.
TEST_F(RenameCommandsTest, TheMoveChecksItsFolder) {
  const std::string a = active_.string();
  // This file makes moving n.md into sub a name collision.
  write_text_file(active_ / "sub" / "n.md", "taken");
  const auto before = vaults();
  const struct {
    const char* folder;
    std::string error;
  } refusals[] = {
      {"nowhere", "File does not exist"},
      {"n.md", "Folder does not exist: n.md"},
      {"  n.md \t", "Folder does not exist: n.md"},
      {"../outside", "Path must stay inside the active vault"},
      {"sub", "A note with that name already exists"},
  };
  // The "nowhere" folder is reported as a missing file. A folder named like an existing file is
  // reported as a missing folder, with the trimmed name in the message.
  for (const auto& r : refusals) {
    EXPECT_EQ(call("move_note_to_folder", {{"vaultPath", a}, {"oldPath", "n.md"}, {"folderPath", r.folder}}),
              error(r.error))
        << r.folder;
  }
  // No refusal moved the note.
  EXPECT_EQ(vaults(), before);

  // Blanks around the folder are ignored; a blank folder is the root.
  EXPECT_EQ(call("move_note_to_folder", {{"vaultPath", a}, {"oldPath", "note.md"}, {"folderPath", "  sub \n"}}),
            Result<std::string>(reply(active_ / "sub" / "note.md", 1)));
  // A blank folder means the vault's root. The reply counts 0 because no note links to Inner.
  EXPECT_EQ(call("move_note_to_folder", {{"vaultPath", a}, {"oldPath", "sub/inner.md"}, {"folderPath", " "}}),
            Result<std::string>(reply(active_ / "inner.md", 0)));
  EXPECT_TRUE(fs::is_regular_file(active_ / "inner.md"));
  // Into the folder it is in already.
  EXPECT_EQ(call("move_note_to_folder", {{"vaultPath", a}, {"oldPath", "sub/note.md"}, {"folderPath", "sub"}}),
            Result<std::string>(reply(active_ / "sub" / "note.md", 0)));
}

// Only untitled-42.md qualifies: 43 has no heading, 44 begins with a capital U, and note.md has no
// untitled name.
TEST_F(RenameCommandsTest, AutoRenameRepliesNullForAnyOtherNote) {
  const std::string a = active_.string();
  write_text_file(active_ / "untitled-42.md", "# Weekly Review\n");
  write_text_file(active_ / "untitled-43.md", "Just text\n");
  write_text_file(active_ / "Untitled-44.md", "# Capital\n");
  const auto before = vaults();
  for (const char* note : {"untitled-43.md", "Untitled-44.md", "note.md"}) {
    // "null" is the whole reply for a note that is left as it is.
    EXPECT_EQ(call("auto_rename_untitled", {{"vaultPath", a}, {"notePath", note}}), Result<std::string>("null"))
        << note;
  }
  EXPECT_EQ(vaults(), before);
  // The heading "Weekly Review" gives the new name weekly_review.md.
  EXPECT_EQ(call("auto_rename_untitled", {{"vaultPath", a}, {"notePath", "untitled-42.md"}}),
            Result<std::string>(reply(active_ / "weekly_review.md", 0)));
  // Unlike rename_note, the auto-rename adds no front matter.
  EXPECT_EQ(read_text_file(active_ / "weekly_review.md"), "# Weekly Review\n");
  // A second run finds nothing, because the file was moved away by the first.
  EXPECT_EQ(call("auto_rename_untitled", {{"vaultPath", a}, {"notePath", "untitled-42.md"}}),
            error("File does not exist"));
}

// The active vault is not a git work tree, so no renames can be detected.
TEST_F(RenameCommandsTest, DetectRenamesOutsideAWorkTreeFindsNone) {
  EXPECT_EQ(call("detect_renames", {{"vaultPath", active_.string()}}), Result<std::string>("[]"));
}

TEST_F(RenameCommandsTest, UpdateWikilinksCountsTheNotesRewritten) {
  const std::string a = active_.string();
  // The renamed note links to its own old name. The last check shows that this link is kept.
  write_text_file(active_ / "Projects" / "Plan.md", "# Plan\n[[Plan]]\n");
  write_text_file(active_ / "refs.md", "[[Plan]] and [[Plan|the plan]] and [[note]]\n");
  write_text_file(active_ / "more.md", "[[Plan]]\n");
  // Nothing to do: nothing is touched.
  const auto before = vaults();
  // An empty renames list touches no file, which the snapshot comparison confirms.
  EXPECT_EQ(call("update_wikilinks_for_renames", {{"vaultPath", a}, {"renames", Json::array()}}),
            Result<std::string>("0"));
  EXPECT_EQ(vaults(), before);

  const Json renames = Json::array({Json{{"old_path", "Plan.md"}, {"new_path", "Projects/Plan.md"}},
                                    Json{{"old_path", "note.md"}, {"new_path", "Archive/note.md"}}});
  // This first take empties the marks left by setup, so the second take shows only this call's
  // marks.
  test_support::take_vault_marks(active_);
  // The reply is 4 while only three notes change; refs.md is the one note that holds links for
  // both renames.
  EXPECT_EQ(call("update_wikilinks_for_renames", {{"vaultPath", a}, {"renames", renames}}), Result<std::string>("4"));
  // The caches hear of every note rewritten.
  EXPECT_EQ(test_support::take_vault_marks(active_),
            test_support::expected_marks({active_ / "refs.md", active_ / "more.md", active_ / "links.md"},
                                         {"refs.md", "more.md", "links.md"}));
  // Both the plain link and the aliased link move to the new path, and the alias text is kept.
  EXPECT_EQ(read_text_file(active_ / "refs.md"),
            "[[Projects/Plan]] and [[Projects/Plan|the plan]] and [[Archive/note]]\n");
  EXPECT_EQ(read_text_file(active_ / "more.md"), "[[Projects/Plan]]\n");
  // The [[Note]] link matches the note.md rename, and [[o]] stays unchanged.
  EXPECT_EQ(read_text_file(active_ / "links.md"), "[[Archive/note]] [[o]]\n");
  // The renamed note's own links stay.
  EXPECT_EQ(read_text_file(active_ / "Projects" / "Plan.md"), "# Plan\n[[Plan]]\n");
}

}  // namespace
}  // namespace brelto::commands::testing
