// update_frontmatter, delete_frontmatter_property and batch_archive_notes
// through the command registry, on real notes of registered vaults.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontmatter_fixture.hpp"
#include "support/vault_marks.hpp"
#include "vault/cache/cache_key.hpp"
#include "vault/cache/dirty_paths.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;
using test_support::expected_marks;
using test_support::read_text_file;
using test_support::take_vault_marks;
using test_support::VaultMarks;
using test_support::write_text_file;

constexpr std::string_view kNote = "---\ntitle: x\n_modified: 2024-01-01T00:00:00+00:00\n---\nbody\n";

class FrontmatterCommands : public FrontmatterCommandTest {
 protected:
  void SetUp() override { register_both(); }

  // Without "vaultPath" the command has to find the note's vault from the path alone.
  Json update_args(const std::string& path, const std::string& key, Json value) {
    return {{"path", path}, {"key", key}, {"value", std::move(value)}};
  }
};

struct ValueCase {
  Json value;
  std::string line;  // the entry the key gets, after the block's own lines
};

TEST_F(FrontmatterCommands, EachValueFormIsWrittenIntoTheFileAndSentBack) {
  // Rows trace the quoting rules: the text "42" is quoted so it does not read back as a number;
  // the number 3.0 is written "3"; texts holding ": ", " #", a leading "[", or spelling null or
  // 1e5 are quoted; plain prose is written bare.
  const std::vector<ValueCase> cases = {
      {"42", R"(k: "42")"},
      {42, "k: 42"},
      {3.0, "k: 3"},
      {2.5, "k: 2.5"},
      {0.1, "k: 0.1"},
      {true, "k: true"},
      {false, "k: false"},
      {Json::array({"a", "b"}), R"(k: ["a", "b"])"},
      {Json::array(), "k: []"},
      {"hello world", "k: hello world"},
      {"a: b", R"(k: "a: b")"},
      {"x # y", R"(k: "x # y")"},
      {"[x", R"(k: "[x")"},
      {"null", R"(k: "null")"},
      {"1e5", R"(k: "1e5")"},
      {"say \"hi\": now", R"(k: "say \"hi\": now")"},
      // Several lines: a literal block that keeps the text exactly ("-": no
      // line feed added at its end). Texts a block cannot hold as they are
      // (a carriage return, a line feed at the end) stay double-quoted.
      {"one\ntwo", "k: |-\n  one\n  two"},
      {"one\n\ntwo", "k: |-\n  one\n\n  two"},
      {"one\ntwo\n", R"(k: "one\ntwo\n")"},
      {"one\r\ntwo", R"(k: "one\r\ntwo")"},
      {"", R"(k: "")"},
  };
  for (const auto& c : cases) {
    // note() rewrites values.md each pass, so every row starts from the same text.
    const std::string path = note("values.md", kNote);
    auto reply = run("update_frontmatter", update_args(path, "k", c.value));
    // A new key is added after the block's existing lines, just before the closing fence.
    const std::string expected =
        "---\ntitle: x\n_modified: 2024-01-01T00:00:00+00:00\n" + c.line + "\n---\nbody\n";
    ASSERT_TRUE(reply) << c.value.dump() << ": " << reply.error();
    EXPECT_EQ(read_text_file(path), expected) << c.value.dump();
    // The reply is the note's full new text encoded as a JSON string, the same bytes as on disk.
    EXPECT_EQ(*reply, reply_text(expected)) << c.value.dump();
  }
}

TEST_F(FrontmatterCommands, KeysAreQuotedUnlessPlain) {
  // Starts from an empty block; keys are added in call order.
  const std::string path = note("keys.md", "---\n---\n");
  ASSERT_TRUE(run("update_frontmatter", update_args(path, "_archived", true)));
  ASSERT_TRUE(run("update_frontmatter", update_args(path, "my key", 1)));
  ASSERT_TRUE(run("update_frontmatter", update_args(path, "clé", 1)));
  // A line break in a key cannot start a key of its own.
  ASSERT_TRUE(run("update_frontmatter", update_args(path, "a\nb", 1)));
  // "_archived" stays bare; "my key" is quoted for its space, "clé" for its non-ASCII letter, and
  // "a\nb" is quoted with the line feed escaped.
  EXPECT_EQ(read_text_file(path), "---\n_archived: true\n\"my key\": 1\n\"clé\": 1\n\"a\\nb\": 1\n---\n");
}

TEST_F(FrontmatterCommands, NullAndDeleteRemoveTheKeyAndLeaveOtherNotesAsTheyWere) {
  const std::string path = note("a.md", "---\ntags:\n  - a\n  - b\ntitle: x\n---\nbody\n");
  // A null value removes the key together with its list lines.
  auto removed = run("update_frontmatter", update_args(path, "tags", nullptr));
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, reply_text("---\ntitle: x\n---\nbody\n"));
  EXPECT_EQ(read_text_file(path), "---\ntitle: x\n---\nbody\n");

  ASSERT_TRUE(run("update_frontmatter", update_args(path, "k", 1)));
  auto deleted = run("delete_frontmatter_property", Json{{"path", path}, {"key", "title"}});
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ(*deleted, reply_text("---\nk: 1\n---\nbody\n"));
  EXPECT_EQ(read_text_file(path), "---\nk: 1\n---\nbody\n");

  // A key that is not there: the text is unchanged and still sent back.
  auto absent = run("delete_frontmatter_property", Json{{"path", path}, {"key", "nope"}});
  EXPECT_EQ(absent, Result<std::string>(reply_text("---\nk: 1\n---\nbody\n")));
  EXPECT_EQ(read_text_file(path), "---\nk: 1\n---\nbody\n");

  // A note without frontmatter gets no block for a removal, but one for a set.
  const std::string plain = note("plain.md", "just text\n");
  // Removing a key from a note without a block writes nothing and replies with the unchanged text.
  EXPECT_EQ(run("update_frontmatter", update_args(plain, "k", nullptr)), Result<std::string>(reply_text("just text\n")));
  EXPECT_EQ(read_text_file(plain), "just text\n");
  ASSERT_TRUE(run("update_frontmatter", update_args(plain, "k", "v")));
  // A set on the same note adds a new block in front of the body.
  EXPECT_EQ(read_text_file(plain), "---\nk: v\n---\njust text\n");
}

// The boundary's refusals are rows of the command refusal table
// (tests/commands/command_refusals_test.cpp).
TEST_F(FrontmatterCommands, RefusalsLeaveTheFileUnchanged) {
  // An opening fence with no closing one.
  const std::string malformed = note("broken.md", "---\ntitle: x\nbody\n");
  const std::string text_file = note("notes.txt", "plain\n");
  struct Case {
    std::string path;
    std::string error;
  };
  const std::vector<Case> cases = {
      {malformed, "Malformed frontmatter: no closing ---"},
      {text_file, "Frontmatter can only be updated on Markdown notes: " + text_file},
  };
  for (const auto& c : cases) {
    // Both commands refuse each file with the same message.
    EXPECT_EQ(run("update_frontmatter", update_args(c.path, "k", 1)), Result<std::string>(fail(c.error))) << c.path;
    EXPECT_EQ(run("delete_frontmatter_property", Json{{"path", c.path}, {"key", "title"}}),
              Result<std::string>(fail(c.error)))
        << c.path;
  }
  EXPECT_EQ(read_text_file(malformed), "---\ntitle: x\nbody\n");
  EXPECT_EQ(read_text_file(text_file), "plain\n");
}

TEST_F(FrontmatterCommands, AValueOfNoKnownKindIsRefusedBeforeTheNoteIsRead) {
  const std::string path = note("a.md", "---\n---\n");
  // A map and a mixed list are refused with the value reader's own error, before the note is
  // touched.
  for (const Json& value : {Json{{"a", 1}}, Json::array({"a", 1})}) {
    auto reply = run("update_frontmatter", update_args(path, "k", value));
    ASSERT_FALSE(reply);
    EXPECT_NE(reply.error().find("data did not match any variant of untagged enum FrontmatterValue"),
              std::string::npos)
        << reply.error();
  }
  // A missing value is not null.
  EXPECT_FALSE(run("update_frontmatter", Json{{"path", path}, {"key", "k"}}));
  EXPECT_EQ(read_text_file(path), "---\n---\n");
}

TEST_F(FrontmatterCommands, AnEditIsTheAppsOwnWriteAndMarksTheNoteForTheCacheWhetherOrNotTheVaultIsNamed) {
  // Drains the dirty set first, so only marks made by this test are seen.
  vault::cache::take_dirty_cache_paths(active_);
  const std::string path = note("Sub/Edited.md", kNote);
  ASSERT_TRUE(run("update_frontmatter", update_args(path, "k", 1)));
  // The write is recorded as the app's own.
  EXPECT_TRUE(vault_watcher::is_self_write(path));
  // The mark uses the note's vault-relative path, derived from the absolute path given.
  EXPECT_EQ(vault::cache::take_dirty_cache_paths(active_), vault::cache::DirtyKeys{vault::cache::note_key("Sub/Edited.md")});

  // A relative path with ".." plus an explicit vault folds to the same key.
  Json named = update_args("Sub/../Sub/Edited.md", "k", 2);
  named["vaultPath"] = active_.string();
  ASSERT_TRUE(run("update_frontmatter", named));
  EXPECT_EQ(vault::cache::take_dirty_cache_paths(active_), vault::cache::DirtyKeys{vault::cache::note_key("Sub/Edited.md")});

  ASSERT_TRUE(run("delete_frontmatter_property", Json{{"path", path}, {"key", "k"}, {"vaultPath", active_.string()}}));
  EXPECT_EQ(vault::cache::take_dirty_cache_paths(active_), vault::cache::DirtyKeys{vault::cache::note_key("Sub/Edited.md")});
  // No `_modified` stamp on this road.
  EXPECT_EQ(read_text_file(path), kNote);
}

// Every edit leaves the note for the next search to read again and for the
// next listing to take afresh, however the note and its vault were named.
TEST_F(FrontmatterCommands, EveryEditMarksTheNoteForBothCaches) {
  // Each row names the same note differently: relative, with "./", absolute, with "..", or through
  // sync_note_title.
  const fs::path edited = active_ / "Sub" / "Edited.md";
  struct Case {
    std::string command;
    Json args;
  };
  const std::vector<Case> cases = {
      {"update_frontmatter", update_args("Sub/Edited.md", "status", "Done")},
      {"update_frontmatter", Json{{"path", "Sub/./Edited.md"}, {"key", "status"}, {"value", "Todo"},
                                  {"vaultPath", active_.string()}}},
      {"delete_frontmatter_property", Json{{"path", edited.string()}, {"key", "status"}}},
      {"batch_archive_notes", Json{{"paths", {"Sub/../Sub/Edited.md"}}}},
      {"sync_note_title", Json{{"path", edited.string()}}},
  };
  take_vault_marks(active_);
  for (const auto& c : cases) {
    // The note is restored before each row so every command has something to change.
    write_text_file(edited, kNote);
    ASSERT_TRUE(run(c.command, c.args)) << c.command << " " << c.args.dump();
    // Both kinds of mark are expected: the absolute path and the lowercased relative key
    // "sub/edited.md".
    EXPECT_EQ(take_vault_marks(active_), expected_marks({edited}, {"sub/edited.md"}))
        << c.command << " " << c.args.dump();
  }
  // A title that already agrees is not written, so nothing is marked.
  const std::string quiet = note("quiet.md", "---\n_title: Quiet\n---\n");
  take_vault_marks(active_);
  // The reply "false" says nothing was written.
  ASSERT_EQ(run("sync_note_title", Json{{"path", quiet}}), Result<std::string>("false"));
  EXPECT_EQ(take_vault_marks(active_), VaultMarks{});
}

TEST_F(FrontmatterCommands, ANoteOfAnotherRegisteredVaultIsEditedThere) {
  // other_ is registered too, so an absolute path into it is edited there with no vault named.
  write_text_file(other_ / "o.md", "---\n---\n");
  auto reply = run("update_frontmatter", update_args((other_ / "o.md").string(), "k", 1));
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(read_text_file(other_ / "o.md"), "---\nk: 1\n---\n");
}

// --- batch_archive_notes ----------------------------------------------------

constexpr std::string_view kArchived = "---\ntitle: x\n_modified: 2024-01-01T00:00:00+00:00\n_archived: true\n---\nbody\n";

TEST_F(FrontmatterCommands, ArchivingSeveralNotesStopsAtTheFirstOneThatFails) {
  vault::cache::take_dirty_cache_paths(active_);
  const std::string first = note("one.md", kNote);
  const std::string broken = note("two.md", "---\nno end\n");
  const std::string third = note("three.md", kNote);
  // Paths are archived in order; the second fails.
  auto reply = run("batch_archive_notes", Json{{"paths", {first, broken, third}}, {"vaultPath", active_.string()}});
  EXPECT_EQ(reply, Result<std::string>(fail("Malformed frontmatter: no closing ---")));
  // The first note got `_archived: true` and keeps it; the third was never reached.
  EXPECT_EQ(read_text_file(first), kArchived);
  EXPECT_TRUE(vault_watcher::is_self_write(first));
  EXPECT_EQ(read_text_file(broken), "---\nno end\n");
  EXPECT_EQ(read_text_file(third), kNote);
  // The note archived before the failure stays archived, and marked.
  EXPECT_EQ(vault::cache::take_dirty_cache_paths(active_), vault::cache::DirtyKeys{vault::cache::note_key("one.md")});

  write_text_file(broken, kNote);
  // A relative "two.md" is resolved against the given vault; the already archived first note is
  // written the same and still counted, giving 3.
  reply = run("batch_archive_notes", Json{{"paths", {first, "two.md", third}}, {"vaultPath", active_.string()}});
  EXPECT_EQ(reply, Result<std::string>("3"));
  for (const auto& path : {first, broken, third}) EXPECT_EQ(read_text_file(path), kArchived) << path;
  EXPECT_EQ(vault::cache::take_dirty_cache_paths(active_),
            (vault::cache::DirtyKeys{vault::cache::note_key("one.md"), vault::cache::note_key("two.md"),
                                    vault::cache::note_key("three.md")}));
}

TEST_F(FrontmatterCommands, ArchivingCountsEveryPathGiven) {
  const std::string first = note("one.md", kNote);
  // An empty list counts 0 and writes nothing.
  EXPECT_EQ(run("batch_archive_notes", Json{{"paths", Json::array()}}), Result<std::string>("0"));
  EXPECT_EQ(read_text_file(first), kNote);
  // A path given twice is counted twice, giving 2.
  EXPECT_EQ(run("batch_archive_notes", Json{{"paths", {first, first}}}), Result<std::string>("2"));
  EXPECT_EQ(read_text_file(first), kArchived);
}

}  // namespace
}  // namespace brelto::commands::testing
