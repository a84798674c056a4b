// delete_note, batch_delete_notes and batch_delete_notes_async through the
// command registry: which vault, which paths are refused, what the replies
// list, and the cache marks left behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "deletion_fixture.hpp"
#include "support/vault_marks.hpp"
#include "vault/cache/cache_key.hpp"
#include "vault/cache/dirty_paths.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::commands {
namespace {

namespace fs = std::filesystem;
using Json = json::Value;
using test_support::write_text_file;

constexpr std::string_view kZeroCounts = R"({"deleted":0,"kept":0,"failed":0,"stranded":0})";

class DeleteCommandsTest : public testing::DeletionTest {
 protected:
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

  static std::string reply_of(const fs::path& path) {
    return R"({"path":)" + json::write_compact(path.string()) + R"(,"attachments":)" + std::string(kZeroCounts) + "}";
  }
  static std::string list_of(const std::vector<fs::path>& paths) {
    std::vector<std::string> texts;
    for (const auto& path : paths) texts.push_back(path.string());
    return json::write_compact(texts);
  }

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
    EXPECT_TRUE(vault_watcher::is_self_write(c.removed));
  }
  EXPECT_EQ(vault::cache::take_dirty_cache_paths(active_),
            (vault::cache::DirtyKeys{vault::cache::note_key("notes/a.md"), vault::cache::note_key("notes/b.md")}));
  EXPECT_EQ(vault::cache::take_dirty_cache_paths(other_), (vault::cache::DirtyKeys{vault::cache::note_key("o.md")}));
}

TEST_F(DeleteCommandsTest, DeleteNoteRefusesWhatItMustNotRemove) {
  fs::create_symlink(outside_note_, active_ / "escape.md");
  fs::create_symlink(outside_, active_ / "escape-folder");
  fs::create_directories(tmp_ / "stray");
  struct Case {
    Json args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{"path", "notes/missing.md"}}, "File does not exist"},
      {{{"path", "folder"}}, "Path is not a file: " + text(active_ / "folder")},
      {{{"path", text(outside_note_)}}, "Path must stay inside the active vault"},
      {{{"path", "../outside/x.md"}}, "Path must stay inside the active vault"},
      // Links inside the vault that lead out of it are judged by where they lead.
      {{{"path", "escape.md"}}, "Path must stay inside the active vault"},
      {{{"path", "escape-folder/x.md"}}, "Path must stay inside the active vault"},
      {{{"path", text(outside_note_)}, {"vaultPath", "/"}}, "Vault path must match the active vault"},
      {{{"path", "x.md"}, {"vaultPath", text(outside_)}}, "Vault path must match the active vault"},
      {{{"path", "a.md"}, {"vaultPath", text(tmp_ / "gone")}}, "Active vault is not available"},
      // The note of another vault, with this vault named.
      {{{"path", text(other_note_)}, {"vaultPath", text(active_)}}, "Path must stay inside the active vault"},
      {{{"vaultPath", text(active_)}},
       "invalid args `path` for command `delete_note`: command delete_note missing required key path"},
  };
  for (const auto& c : cases) {
    auto reply = run("delete_note", c.args);
    ASSERT_FALSE(reply) << c.args.dump() << " -> " << *reply;
    EXPECT_EQ(reply.error(), c.error) << c.args.dump();
  }
  EXPECT_EQ(test_support::read_text_file(outside_note_), "outside");
  EXPECT_TRUE(fs::exists(other_note_));
  EXPECT_TRUE(fs::is_directory(active_ / "folder"));
  EXPECT_TRUE(vault::cache::take_dirty_cache_paths(active_).empty());
  // A missing note is refused by the boundary; the removal routine never ran.
  EXPECT_TRUE(log_.messages("brelto_lib::vault::trash").empty());
}

TEST_F(DeleteCommandsTest, DeleteNoteOnALinkRemovesTheLinkNotItsTarget) {
  fs::create_symlink(a_, active_ / "link.md");
  fs::create_symlink(a_, active_ / "link2.md");
  for (const std::string vault : {"", "named"}) {
    const std::string name = vault.empty() ? "link.md" : "link2.md";
    Json args{{"path", name}};
    if (!vault.empty()) args["vaultPath"] = text(active_);
    EXPECT_EQ(run("delete_note", args), Result<std::string>(reply_of(active_ / name)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(active_ / name)));
    EXPECT_EQ(test_support::read_text_file(a_), "a");
  }
}

TEST_F(DeleteCommandsTest, DeleteNoteOnlyWritesInARegisteredVault) {
  // No active vault: an existing folder the user never registered is not
  // a vault to delete in.
  register_vaults({other_.string()}, std::nullopt);
  auto stray = run("delete_note", Json{{"path", "x.md"}, {"vaultPath", text(outside_)}});
  ASSERT_FALSE(stray);
  EXPECT_EQ(stray.error(), "Vault path must match the active vault");
  EXPECT_TRUE(fs::exists(outside_note_));
  EXPECT_EQ(run("delete_note", Json{{"path", "o.md"}, {"vaultPath", text(other_)}}),
            Result<std::string>(reply_of(other_ / "o.md")));
  auto none = run("delete_note", Json{{"path", "notes/a.md"}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "No active vault selected");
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
    Json args{{"paths", {"notes/a.md", text(a_), "folder", text(b_)}}};
    if (c.vault_path) args["vaultPath"] = *c.vault_path;
    std::vector<fs::path> expected = c.expected;
    expected[0] = active_ / "notes/a.md";  // the relative path, spelled on the root
    const std::string label = c.command + " " + c.vault_path.value_or("<none>");
    EXPECT_EQ(run(c.command, args), Result<std::string>(list_of(expected))) << label;
    EXPECT_FALSE(fs::exists(a_)) << label;
    EXPECT_FALSE(fs::exists(b_)) << label;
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
  const std::vector<Case> cases = {
      {"delete_note", {{"path", "notes/a.md"}}, {a_}, {"notes/a.md"}},
      {"delete_note", {{"path", "notes/../notes/a.md"}, {"vaultPath", text(active_)}}, {a_}, {"notes/a.md"}},
      {"batch_delete_notes", {{"paths", {"notes/a.md", text(a_), "folder"}}}, {a_}, {"notes/a.md"}},
      {"batch_delete_notes", {{"paths", {"notes/./a.md", "notes/b.md"}}, {"vaultPath", text(active_)}},
       {a_, b_}, {"notes/a.md", "notes/b.md"}},
      {"batch_delete_notes_async", {{"paths", {text(b_), "notes/a.md"}}}, {b_, a_}, {"notes/b.md", "notes/a.md"}},
  };
  take_vault_marks(active_);
  for (const auto& c : cases) {
    write_text_file(a_, "a");
    write_text_file(b_, "b");
    ASSERT_TRUE(run(c.command, c.args)) << c.command << " " << c.args.dump();
    EXPECT_EQ(take_vault_marks(active_), expected_marks(c.removed, c.keys)) << c.command << " " << c.args.dump();
  }
  // Nothing removed, nothing marked.
  ASSERT_EQ(run("batch_delete_notes", Json{{"paths", {"folder"}}}), Result<std::string>("[]"));
  EXPECT_EQ(take_vault_marks(active_), test_support::VaultMarks{});
}

TEST_F(DeleteCommandsTest, BatchDeleteChecksEveryPathBeforeRemovingAny) {
  fs::create_symlink(outside_note_, active_ / "escape.md");
  for (const std::string command : {"batch_delete_notes", "batch_delete_notes_async"}) {
    struct Case {
      Json args;
      std::string error;
    };
    const std::vector<Case> cases = {
        {{{"paths", {"notes/a.md", text(outside_note_), "notes/b.md"}}}, "Path must stay inside the active vault"},
        {{{"paths", {"notes/a.md", "escape.md"}}}, "Path must stay inside the active vault"},
        {{{"paths", {"notes/a.md", "notes/missing.md"}}, {"vaultPath", text(active_)}}, "File does not exist"},
        // Another registered vault is named: the notes of this one are outside it.
        {{{"paths", {text(a_)}}, {"vaultPath", text(other_)}}, "Path must stay inside the active vault"},
        {{{"paths", {"x.md"}}, {"vaultPath", text(outside_)}}, "Vault path must match the active vault"},
        {{{"paths", {"x.md"}}, {"vaultPath", "/"}}, "Vault path must match the active vault"},
        {{{"paths", "notes/a.md"}},
         "invalid args `paths` for command `" + command + "`: invalid type: string \"notes/a.md\", expected a sequence"},
    };
    for (const auto& c : cases) {
      auto reply = run(command, c.args);
      ASSERT_FALSE(reply) << command << " " << c.args.dump();
      EXPECT_EQ(reply.error(), c.error) << command << " " << c.args.dump();
    }
    EXPECT_EQ(run(command, Json{{"paths", Json::array()}}), Result<std::string>("[]"));
  }
  EXPECT_TRUE(fs::exists(a_));
  EXPECT_TRUE(fs::exists(b_));
  EXPECT_EQ(test_support::read_text_file(outside_note_), "outside");
  EXPECT_TRUE(log_.messages("brelto_lib::vault::trash").empty());
}

}  // namespace
}  // namespace brelto::commands
