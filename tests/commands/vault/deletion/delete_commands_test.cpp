// delete_note, batch_delete_notes and batch_delete_notes_async through the
// command registry: which vault, which paths are refused, what the replies
// list, and the cache marks left behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "deletion_fixture.hpp"
#include "json/record.hpp"
#include "support/vault_marks.hpp"
#include "vault/cache/cache_key.hpp"
#include "vault/cache/dirty_paths.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::commands {
namespace {

namespace fs = std::filesystem;
using Json = json::Value;
using test_support::write_text_file;

// None of these notes embeds anything, so every sweep reports zero counts.
constexpr std::string_view kZeroCounts = R"({"deleted":0,"kept":0,"failed":0,"stranded":0})";

class DeleteCommandsTest : public testing::DeletionTest {
 protected:
  // Each test starts with two notes in the active vault, one in the other vault, one outside any
  // vault and an empty folder.
  void SetUp() override {
    register_both();
    write_text_file(a_, "a");
    write_text_file(b_, "b");
    write_text_file(other_note_, "o");
    write_text_file(outside_note_, "outside");
    fs::create_directories(active_ / "folder");
    // Leave no marks from other tests behind.
    vault::cache::take_dirty_cache_paths(active_);
  }

  // The delete_note reply holds the note's absolute path as a JSON string and the zero sweep
  // counts.
  static std::string reply_of(const fs::path& path) {
    return R"({"path":)" + json::write_compact(path.string()) + R"(,"attachments":)" + std::string(kZeroCounts) + "}";
  }
  // The batch reply is a JSON array of the removed notes' absolute paths, in order.
  static std::string list_of(const std::vector<fs::path>& paths) {
    std::vector<std::string> texts;
    for (const auto& path : paths) texts.push_back(path.string());
    return json::write_compact(texts);
  }

  // These initialisers can use active_, other_ and outside_ because base-class members are built
  // before the members declared here.
  fs::path a_ = active_ / "notes" / "a.md";
  fs::path b_ = active_ / "notes" / "b.md";
  fs::path other_note_ = other_ / "o.md";
  fs::path outside_note_ = outside_ / "x.md";
};

TEST_F(DeleteCommandsTest, DeleteNoteSettlesTheVaultAndRemovesTheNote) {
  struct Case {
    Json args;
    fs::path removed;
    std::string reply;
  };
  const std::vector<Case> cases = {
      // A relative path is taken in the active vault.
      {{{"path", "notes/a.md"}}, a_, reply_of(active_ / "notes/a.md")},
      // Blank vaultPath: as if absent, so the known vault that holds the path.
      {{{"path", text(other_note_)}, {"vaultPath", "  "}}, other_note_, reply_of(other_note_)},
      // Named vault: the deletion goes through the attachment sweep.
      {{{"path", "notes/b.md"}, {"vaultPath", text(active_)}}, b_, reply_of(active_ / "notes/b.md")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run("delete_note", c.args), Result<std::string>(c.reply)) << c.args.dump();
    EXPECT_FALSE(fs::exists(c.removed)) << c.args.dump();
    // Each removed note is recorded as a self-write.
    EXPECT_TRUE(vault_watcher::is_self_write(c.removed));
  }
  // Cache marks are kept per vault: a.md and b.md in the active one, o.md in the other.
  EXPECT_EQ(vault::cache::take_dirty_cache_paths(active_),
            (vault::cache::DirtyKeys{vault::cache::note_key("notes/a.md"), vault::cache::note_key("notes/b.md")}));
  EXPECT_EQ(vault::cache::take_dirty_cache_paths(other_), (vault::cache::DirtyKeys{vault::cache::note_key("o.md")}));
}

// The boundary's refusals are rows of tests/commands/command_refusals_test.cpp.
TEST_F(DeleteCommandsTest, DeleteNoteRefusesWhatItMustNotRemove) {
  struct Case {
    Json args;
    std::string error;
  };
  // A folder is refused as not a file, with its absolute path in the message. A missing path key
  // is an argument error.
  const std::vector<Case> cases = {
      {{{"path", "folder"}}, "Path is not a file: " + text(active_ / "folder")},
      {{{"vaultPath", text(active_)}},
       "invalid args `path` for command `delete_note`: command delete_note missing required key path"},
  };
  for (const auto& c : cases) {
    auto reply = run("delete_note", c.args);
    ASSERT_FALSE(reply) << c.args.dump() << " -> " << *reply;
    EXPECT_EQ(reply.error(), c.error) << c.args.dump();
  }
  // Nothing outside the vaults or in the other vault was touched, no cache key was marked, and
  // nothing was logged under the trash target.
  EXPECT_EQ(test_support::read_text_file(outside_note_), "outside");
  EXPECT_TRUE(fs::exists(other_note_));
  EXPECT_TRUE(fs::is_directory(active_ / "folder"));
  EXPECT_TRUE(vault::cache::take_dirty_cache_paths(active_).empty());
  EXPECT_TRUE(log_.messages("brelto_lib::vault::trash").empty());
}

TEST_F(DeleteCommandsTest, DeleteNoteOnALinkRemovesTheLinkNotItsTarget) {
  // Two links to a_: one is deleted without vaultPath and one with it, so both ways are checked
  // against the same target.
  fs::create_symlink(a_, active_ / "link.md");
  fs::create_symlink(a_, active_ / "link2.md");
  // vault only switches between the two ways; its text is never used as a path.
  for (const std::string vault : {"", "named"}) {
    const std::string name = vault.empty() ? "link.md" : "link2.md";
    Json args{{"path", name}};
    if (!vault.empty()) args["vaultPath"] = text(active_);
    // The reply names the link's own path.
    EXPECT_EQ(run("delete_note", args), Result<std::string>(reply_of(active_ / name)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(active_ / name)));
    EXPECT_EQ(test_support::read_text_file(a_), "a");
  }
}

// No active vault: a registered vault is still one to delete in.
TEST_F(DeleteCommandsTest, DeleteNoteOnlyWritesInARegisteredVault) {
  // Only other_ is registered and there is no active vault, yet the named vault is still accepted.
  register_vaults({other_.string()}, std::nullopt);
  EXPECT_EQ(run("delete_note", Json{{"path", "o.md"}, {"vaultPath", text(other_)}}),
            Result<std::string>(reply_of(other_ / "o.md")));
}

TEST_F(DeleteCommandsTest, BatchDeleteListsOnlyTheNotesItRemoved) {
  struct Case {
    std::string command;
    std::optional<std::string> vault_path;
    std::vector<fs::path> expected;  // the reply, when a_ is listed twice
  };
  // Listed twice, removed once, so listed once, with the sweep as without.
  // The folder is never removed, so never listed.
  const std::vector<Case> cases = {
      {"batch_delete_notes", std::nullopt, {a_, b_}},
      {"batch_delete_notes", text(active_), {a_, b_}},
      {"batch_delete_notes", "\t", {a_, b_}},
      {"batch_delete_notes_async", std::nullopt, {a_, b_}},
      {"batch_delete_notes_async", text(active_), {a_, b_}},
      {"batch_delete_notes_async", " ", {a_, b_}},
  };
  for (const auto& c : cases) {
    write_text_file(a_, "a");
    write_text_file(b_, "b");
    // notes/a.md and the absolute a_ name the same note, and folder is not a note.
    Json args{{"paths", {"notes/a.md", text(a_), "folder", text(b_)}}};
    if (c.vault_path) args["vaultPath"] = *c.vault_path;
    std::vector<fs::path> expected = c.expected;
    expected[0] = active_ / "notes/a.md";  // the relative path, spelled on the root
    const std::string label = c.command + " " + c.vault_path.value_or("<none>");
    EXPECT_EQ(run(c.command, args), Result<std::string>(list_of(expected))) << label;
    EXPECT_FALSE(fs::exists(a_)) << label;
    EXPECT_FALSE(fs::exists(b_)) << label;
    // The folder survives yet is still recorded as a self-write, while only the two notes are
    // marked in the cache.
    EXPECT_TRUE(fs::is_directory(active_ / "folder")) << label;
    EXPECT_TRUE(vault_watcher::is_self_write(active_ / "folder")) << label;
    EXPECT_EQ(vault::cache::take_dirty_cache_paths(active_),
              (vault::cache::DirtyKeys{vault::cache::note_key("notes/a.md"), vault::cache::note_key("notes/b.md")}))
        << label;
  }
}

// A deleted note must leave the next search's answers and the next
// listing; a path this call did not remove is not marked.
TEST_F(DeleteCommandsTest, EveryDeletionMarksTheRemovedNotesForBothCaches) {
  using test_support::expected_marks;
  using test_support::take_vault_marks;
  struct Case {
    std::string command;
    Json args;
    std::vector<fs::path> removed;
    vault::cache::DirtyKeys keys;
  };
  // The keys are normalised relative paths: notes/../notes/a.md and notes/./a.md both become
  // notes/a.md. A note listed twice is marked only once.
  const std::vector<Case> cases = {
      {"delete_note", {{"path", "notes/a.md"}}, {a_}, {"notes/a.md"}},
      {"delete_note", {{"path", "notes/../notes/a.md"}, {"vaultPath", text(active_)}}, {a_}, {"notes/a.md"}},
      {"batch_delete_notes", {{"paths", {"notes/a.md", text(a_), "folder"}}}, {a_}, {"notes/a.md"}},
      {"batch_delete_notes", {{"paths", {"notes/./a.md", "notes/b.md"}}, {"vaultPath", text(active_)}},
       {a_, b_}, {"notes/a.md", "notes/b.md"}},
      {"batch_delete_notes_async", {{"paths", {text(b_), "notes/a.md"}}}, {b_, a_}, {"notes/b.md", "notes/a.md"}},
  };
  // Marks left by the setup's writes are cleared first.
  take_vault_marks(active_);
  for (const auto& c : cases) {
    // Each case rewrites both notes so the case has them to remove.
    write_text_file(a_, "a");
    write_text_file(b_, "b");
    ASSERT_TRUE(run(c.command, c.args)) << c.command << " " << c.args.dump();
    EXPECT_EQ(take_vault_marks(active_), expected_marks(c.removed, c.keys)) << c.command << " " << c.args.dump();
  }
  // Nothing removed, nothing marked.
  ASSERT_EQ(run("batch_delete_notes", Json{{"paths", {"folder"}}}), Result<std::string>("[]"));
  EXPECT_EQ(take_vault_marks(active_), test_support::VaultMarks{});
}

// The boundary's refusals of a batch are rows of the refusal table.
TEST_F(DeleteCommandsTest, BatchDeleteChecksEveryPathBeforeRemovingAny) {
  // The same checks run for the synchronous and the async batch commands.
  for (const std::string command : {"batch_delete_notes", "batch_delete_notes_async"}) {
    struct Case {
      Json args;
      std::string error;
    };
    // A string where a list is expected is refused with the argument-type error.
    const std::vector<Case> cases = {
        {{{"paths", "notes/a.md"}},
         "invalid args `paths` for command `" + command + "`: invalid type: string \"notes/a.md\", expected a sequence"},
    };
    for (const auto& c : cases) {
      auto reply = run(command, c.args);
      ASSERT_FALSE(reply) << command << " " << c.args.dump();
      EXPECT_EQ(reply.error(), c.error) << command << " " << c.args.dump();
    }
    // An empty list removes nothing and replies an empty array.
    EXPECT_EQ(run(command, Json{{"paths", Json::array()}}), Result<std::string>("[]"));
  }
  // Neither note was removed, and nothing was logged under the trash target.
  EXPECT_TRUE(fs::exists(a_));
  EXPECT_TRUE(fs::exists(b_));
  EXPECT_EQ(test_support::read_text_file(outside_note_), "outside");
  EXPECT_TRUE(log_.messages("brelto_lib::vault::trash").empty());
}

}  // namespace
}  // namespace brelto::commands
