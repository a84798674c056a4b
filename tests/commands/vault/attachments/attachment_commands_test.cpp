// delete_attachments and scan_orphan_attachments through the command
// registry (their argument records, the vault they work in, the replies
// and the translatable errors), and the attachment sweep of the delete
// commands that name their vault: delete_note, batch_delete_notes and
// delete_vault_folder. The boundary's refusals are rows of
// tests/commands/command_refusals_test.cpp.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/command_fixture.hpp"
#include "support/file_times.hpp"
#include "support/temp_folder.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;
using Json = json::Value;
using test_support::write_text_file;

// Each translatable error is a fixed prefix followed by a JSON record of key and values, and
// replies are compared as whole strings.
constexpr std::string_view kUnreadableNotesError = R"(brelto:i18n-error:{"key":"attachments.cleanup.error.unreadable","values":{}})";
constexpr std::string_view kOutsideAttachmentsError =
    R"(brelto:i18n-error:{"key":"attachments.cleanup.error.outsideAttachments","values":{}})";

// Each attachment command takes one record under the key args. The helpers build that record and
// run the command in the fixture's registry.
class AttachmentCommandsTest : public CommandTest {
 protected:
  void SetUp() override { register_both(); }

  Result<std::string> delete_attachments(const Json& paths, const std::string& vault) {
    return run("delete_attachments", Json{{"args", {{"vaultPath", vault}, {"paths", paths}}}});
  }
  Result<std::string> scan(Json args) { return run("scan_orphan_attachments", Json{{"args", std::move(args)}}); }

  // symlink_status does not follow links, so a link counts as existing even when its target is
  // gone.
  bool exists(const std::string& relative) const { return fs::exists(fs::symlink_status(active_ / relative)); }
  static std::string err(std::string_view text) { return std::string(text); }
};

TEST_F(AttachmentCommandsTest, DeleteAttachmentsRepliesAnOutcomePerPathInOrder) {
  write_text_file(active_ / "attachments/a.png", "a");
  write_text_file(active_ / "attachments/kept.png", "k");
  fs::create_directories(active_ / "attachments/2024");
  write_text_file(active_ / "notes/n.md", "![](../attachments/kept.png)");
  // One outcome per path, in the order given. The padded backslash path is trimmed and normalised
  // before it is deleted. KEPT.png counts as referenced by the note's link to kept.png, though no
  // file of that spelling was written. The folder fails as not a file, and the absent file is
  // missing.
  EXPECT_EQ(delete_attachments({" attachments\\a.png ", "attachments/KEPT.png", "attachments/2024", "attachments/no.png"},
                               active_.string()),
            Result<std::string>(R"([{"path":"attachments/a.png","outcome":"deleted","message":null},)"
                                R"({"path":"attachments/KEPT.png","outcome":"referenced","message":null},)"
                                R"({"path":"attachments/2024","outcome":"failed","message":"not a file"},)"
                                R"({"path":"attachments/no.png","outcome":"missing","message":null}])"));
  EXPECT_FALSE(exists("attachments/a.png"));
  EXPECT_TRUE(exists("attachments/kept.png"));
  // The deletion is recorded in vault_watcher's self-write registry.
  EXPECT_TRUE(vault_watcher::is_self_write(active_ / "attachments/a.png"));
  // A blank vault path is the active vault.
  write_text_file(active_ / "attachments/b.png", "b");
  EXPECT_EQ(delete_attachments({"attachments/b.png"}, " "),
            Result<std::string>(R"([{"path":"attachments/b.png","outcome":"deleted","message":null}])"));
  // An empty list still reads the vault's notes and replies an empty array.
  EXPECT_EQ(delete_attachments(Json::array(), active_.string()), Result<std::string>("[]"));
}

TEST_F(AttachmentCommandsTest, TheCleanUpsKeysComeBackTranslatable) {
  write_text_file(active_ / "attachments/a.png", "a");
  write_text_file(active_ / "attachments/b.png", "b");
  // projects/attachments/b.png is refused as outside the attachments folder, so a nested
  // attachments folder is not accepted here. The refusal fails the whole call but does not undo
  // deletions made before it.
  EXPECT_EQ(delete_attachments({"attachments/a.png", "projects/attachments/b.png", "attachments/b.png"},
                               active_.string()),
            Result<std::string>(fail(err(kOutsideAttachmentsError))));
  // The path before the refused one was handled; the one after was not.
  EXPECT_FALSE(exists("attachments/a.png"));
  EXPECT_TRUE(exists("attachments/b.png"));

  // A note holding a byte that is never valid UTF-8 makes the notes unreadable. Both commands then
  // fail with the same key, even for an empty list, and nothing is deleted.
  write_text_file(active_ / "bad.md", "\xFF");
  EXPECT_EQ(delete_attachments(Json::array(), active_.string()), Result<std::string>(fail(err(kUnreadableNotesError))));
  EXPECT_EQ(scan(Json{{"vaultPath", active_.string()}}), Result<std::string>(fail(err(kUnreadableNotesError))));
  EXPECT_TRUE(exists("attachments/b.png"));
}

TEST_F(AttachmentCommandsTest, ScanRepliesTheReportWithItsKeysInOrder) {
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  write_text_file(active_ / "attachments/old.png", "12345");
  // The modified time is given as seconds and nanoseconds, so modifiedMs comes out as 1000000000 *
  // 1000 + 250 = 1000000000250.
  ASSERT_TRUE(test_support::set_modified(active_ / "attachments/old.png", 1'000'000'000, 250'000'000));
  write_text_file(active_ / "attachments/big.png", std::string(9, 'x'));
  ASSERT_TRUE(test_support::set_modified(active_ / "attachments/big.png", now - 10 * 86'400));
  write_text_file(active_ / "attachments/fresh.png", "f");
  ASSERT_TRUE(test_support::set_modified(active_ / "attachments/fresh.png", now - 60));
  write_text_file(active_ / "attachments/used.png", "u");
  ASSERT_TRUE(test_support::set_modified(active_ / "attachments/used.png", 1'000'000'000));
  write_text_file(active_ / "n.md", "[[used.png]]");
  write_text_file(active_ / "sub/m.md", "");

  // Orphans come largest first: big.png (9 bytes) before old.png (5). bytesTotal is 9 + 5 = 14.
  const std::string old_and_big =
      R"({"path":"attachments/big.png","sizeBytes":9,"modifiedMs":)" + std::to_string((now - 10 * 86'400) * 1000) +
      R"(},{"path":"attachments/old.png","sizeBytes":5,"modifiedMs":1000000000250})";
  // An absent minimum age, a null one and 86400 seconds all give the same report. fresh.png, at 60
  // seconds old, is skipped as young, while big.png at ten days and old.png are old enough.
  for (const Json& args : {Json{{"vaultPath", active_.string()}},
                           Json{{"vaultPath", active_.string()}, {"minAgeSeconds", nullptr}},
                           Json{{"vaultPath", active_.string()}, {"minAgeSeconds", 86'400}}}) {
    EXPECT_EQ(scan(args), Result<std::string>(R"({"orphans":[)" + old_and_big +
                                              R"(],"bytesTotal":14,"notesScanned":2,"skippedYoung":1})"))
        << args.dump();
  }
  // A blank vault path means the active vault, and a minimum age of 0 skips nothing. fresh.png
  // therefore joins last as the smallest, and bytesTotal becomes 15. Its modifiedMs is whole
  // seconds times 1000.
  EXPECT_EQ(scan(Json{{"vaultPath", ""}, {"minAgeSeconds", 0}}),
            Result<std::string>(R"({"orphans":[)" + old_and_big +
                                R"(,{"path":"attachments/fresh.png","sizeBytes":1,"modifiedMs":)" +
                                std::to_string(now - 60) + R"(000}],"bytesTotal":15,"notesScanned":2,"skippedYoung":0})"));
  // The scan deletes nothing.
  EXPECT_TRUE(exists("attachments/old.png"));
}

TEST_F(AttachmentCommandsTest, ArgumentRecordsAreReadStrictly) {
  const std::string a = active_.string();
  const std::string del = "invalid args `args` for command `delete_attachments`: ";
  const std::string sc = "invalid args `args` for command `scan_orphan_attachments`: ";
  // A missing args key and a missing field inside it are each reported after the same prefix,
  // which names args and the command.
  EXPECT_EQ(run("delete_attachments", Json::object()),
            Result<std::string>(fail(del + "command delete_attachments missing required key args")));
  EXPECT_EQ(run("delete_attachments", Json{{"args", {{"vaultPath", a}}}}),
            Result<std::string>(fail(del + "missing field `paths`")));
  EXPECT_EQ(run("scan_orphan_attachments", Json{{"args", Json::object()}}),
            Result<std::string>(fail(sc + "missing field `vaultPath`")));
  // Wrong types, and minimum ages that are no unsigned integer.
  const std::vector<std::pair<std::string, Json>> refused = {
      {"delete_attachments", Json{{"vaultPath", a}, {"paths", "attachments/a.png"}}},
      {"delete_attachments", Json{{"vaultPath", 1}, {"paths", Json::array()}}},
      {"scan_orphan_attachments", Json{{"vaultPath", a}, {"minAgeSeconds", -1}}},
      {"scan_orphan_attachments", Json{{"vaultPath", a}, {"minAgeSeconds", 1.5}}},
      {"scan_orphan_attachments", Json::parse(R"({"vaultPath":"x","minAgeSeconds":1e3})")},
      {"scan_orphan_attachments", Json{{"vaultPath", a}, {"minAgeSeconds", "10"}}},
  };
  // a.png exists so that the final check shows the refused call, which names it as a plain string,
  // deleted nothing.
  write_text_file(active_ / "attachments/a.png", "a");
  // Every row fails with the prefix, including 1e3 even though its value is whole, and a minimum
  // age given as text.
  for (const auto& [command, args] : refused) {
    auto reply = run(command, Json{{"args", args}});
    ASSERT_FALSE(reply) << command << " " << args.dump() << " -> " << *reply;
    EXPECT_TRUE(reply.error().starts_with("invalid args `args` for command `" + command + "`: ")) << reply.error();
  }
  // Unknown keys are passed over.
  EXPECT_EQ(run("delete_attachments", Json{{"args", {{"vaultPath", a}, {"paths", Json::array()}, {"extra", 1}}}}),
            Result<std::string>("[]"));
  EXPECT_TRUE(exists("attachments/a.png"));
}

// The sweep of the delete commands: what only the deleted notes referenced
// goes with them.
class AttachmentSweepCommandsTest : public AttachmentCommandsTest {
 protected:
  // Passing vaultPath is what makes the deletion sweep attachments; the batch test below shows
  // that without it only the notes go.
  Result<std::string> delete_note(const std::string& path) {
    return run("delete_note", Json{{"path", path}, {"vaultPath", active_.string()}});
  }
  // The reply pairs the note's absolute path, written as a JSON string, with the sweep's counts.
  std::string note_reply(const std::string& relative, std::string_view counts) const {
    return R"({"path":)" + json::write_compact((active_ / relative).string()) + R"(,"attachments":)" +
           std::string(counts) + "}";
  }
};

TEST_F(AttachmentSweepCommandsTest, DeletingTheOnlyNoteThatEmbedsAnAttachmentDeletesIt) {
  write_text_file(active_ / "attachments/a.png", "a");
  write_text_file(active_ / "attachments/shared.png", "s");
  write_text_file(active_ / "projects/attachments/nested.png", "n");
  write_text_file(active_ / "notes/x.md", "![](../attachments/a.png) ![](/attachments/shared.png) "
                                          "![](../projects/attachments/nested.png)");
  write_text_file(active_ / "notes/y.md", "![](../attachments/shared.png)");
  // x.md embeds three files. a.png is deleted, and shared.png is kept because y.md still embeds
  // it. nested.png in projects/attachments is not counted at all, hence deleted 1 and kept 1.
  EXPECT_EQ(delete_note("notes/x.md"),
            Result<std::string>(note_reply("notes/x.md", R"({"deleted":1,"kept":1,"failed":0,"stranded":0})")));
  EXPECT_FALSE(exists("notes/x.md"));
  EXPECT_FALSE(exists("attachments/a.png"));
  EXPECT_TRUE(exists("attachments/shared.png"));
  EXPECT_TRUE(exists("projects/attachments/nested.png"));
  EXPECT_TRUE(vault_watcher::is_self_write(active_ / "attachments/a.png"));
  // The other note now goes alone with what it referenced.
  EXPECT_EQ(delete_note("notes/y.md"),
            Result<std::string>(note_reply("notes/y.md", R"({"deleted":1,"kept":0,"failed":0,"stranded":0})")));
  EXPECT_FALSE(exists("attachments/shared.png"));
}

TEST_F(AttachmentSweepCommandsTest, AnUnreadableNoteStrandsTheCandidatesButTheNoteStillGoes) {
  write_text_file(active_ / "attachments/a.png", "a");
  write_text_file(active_ / "attachments/b.png", "b");
  // Both the markdown embed and the wiki embed ![[b.png]] become candidates. The unreadable
  // broken.md strands them both: stranded 2, nothing deleted, and one log line.
  write_text_file(active_ / "x.md", "![](attachments/a.png) ![[b.png]]");
  write_text_file(active_ / "broken.md", "\xFE");
  EXPECT_EQ(delete_note("x.md"),
            Result<std::string>(note_reply("x.md", R"({"deleted":0,"kept":0,"failed":0,"stranded":2})")));
  EXPECT_FALSE(exists("x.md"));
  EXPECT_TRUE(exists("attachments/a.png"));
  EXPECT_TRUE(exists("attachments/b.png"));
  EXPECT_EQ(log_.messages("brelto_lib::vault::attachment_gc"),
            std::vector<std::string>{"attachment sweep scan failed: attachments.cleanup.error.unreadable"});
  // A note that fails to go leaves every attachment alone.
  EXPECT_EQ(delete_note("attachments"), Result<std::string>(fail("Path is not a file: " + (active_ / "attachments").string())));
}

TEST_F(AttachmentSweepCommandsTest, ABatchSweepsWhatOnlyTheDeletedNotesReferenced) {
  write_text_file(active_ / "attachments/a.png", "a");
  write_text_file(active_ / "attachments/b.png", "b");
  write_text_file(active_ / "attachments/c.png", "c");
  write_text_file(active_ / "one.md", "![](attachments/a.png)");
  write_text_file(active_ / "two.md", "![](attachments/b.png) ![](attachments/c.png)");
  write_text_file(active_ / "stays.md", "![](attachments/c.png)");
  // one.md alone embeds a.png and two.md alone embeds b.png, while stays.md keeps c.png. The reply
  // lists the removed notes' absolute paths.
  const Json args{{"paths", {"one.md", "two.md"}}, {"vaultPath", active_.string()}};
  EXPECT_EQ(run("batch_delete_notes", args),
            Result<std::string>(json::write_compact(
                std::vector<std::string>{(active_ / "one.md").string(), (active_ / "two.md").string()})));
  EXPECT_FALSE(exists("attachments/a.png"));
  EXPECT_FALSE(exists("attachments/b.png"));
  EXPECT_TRUE(exists("attachments/c.png"));
  // Without a vault path, only the notes go.
  write_text_file(active_ / "three.md", "![](attachments/c.png)");
  // Removing stays.md leaves three.md as c.png's only reference, so c.png surviving shows that no
  // sweep ran.
  fs::remove(active_ / "stays.md");
  ASSERT_TRUE(run("batch_delete_notes", Json{{"paths", {"three.md"}}}));
  EXPECT_TRUE(exists("attachments/c.png"));
}

TEST_F(AttachmentSweepCommandsTest, DeletingAFolderSweepsWhatItsMarkdownFilesReferenced) {
  write_text_file(active_ / "attachments/a.png", "a");
  write_text_file(active_ / "attachments/b.png", "b");
  write_text_file(active_ / "attachments/kept.png", "k");
  write_text_file(active_ / "Projects/plan.md", "![](/attachments/a.png) ![](/attachments/kept.png)");
  // A Markdown file in an attachments folder below it counts too.
  write_text_file(active_ / "Projects/attachments/embedded.md", "![](/attachments/b.png)");
  write_text_file(active_ / "other.md", "![](attachments/kept.png)");
  // Both Markdown files under Projects count, so a.png and b.png go while other.md keeps kept.png.
  // The reply is the folder path as given.
  EXPECT_EQ(run("delete_vault_folder", Json{{"vaultPath", active_.string()}, {"folderPath", "Projects"}}),
            Result<std::string>(R"("Projects")"));
  EXPECT_FALSE(exists("Projects"));
  EXPECT_FALSE(exists("attachments/a.png"));
  EXPECT_FALSE(exists("attachments/b.png"));
  EXPECT_TRUE(exists("attachments/kept.png"));
  // A refused folder reads nothing and touches nothing.
  EXPECT_EQ(run("delete_vault_folder", Json{{"vaultPath", active_.string()}, {"folderPath", "Missing"}}),
            Result<std::string>(fail(std::string("Folder does not exist: Missing"))));
  EXPECT_TRUE(exists("attachments/kept.png"));
}

}  // namespace
}  // namespace brelto::commands::testing
