// The frontmatter commands, title sync and reveal through the real
// executable, on a temp vault registered as the active vault.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/host_session.hpp"

namespace brelto::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::HostSession;
using test_support::Json;
using test_support::Sandbox;
using test_support::read_text_file;
using test_support::register_vault;
using test_support::write_text_file;

class FrontmatterE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    write_text_file(note, "---\ntitle: Trip\n---\nPacking list.\n");
    write_text_file(outside / "secret.md", "---\n---\n");
    // Records its arguments, one per NUL-ended record.
    write_text_file(opener, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >> '" + record.string() + "'; done\n");
    fs::permissions(opener, fs::perms::owner_all);
  }

  Sandbox sandbox;
  fs::path vault = sandbox.root() / "vault";
  fs::path note = vault / "Planning" / "trip-notes.md";
  fs::path outside = sandbox.root() / "outside";
  fs::path opener = sandbox.root() / "opener";
  fs::path record = sandbox.root() / "opener-argv";
};

TEST_F(FrontmatterE2E, APropertyEditIsWrittenToTheNoteAndSentBack) {
  HostSession host(sandbox);
  register_vault(host, vault);

  // A new key is appended after the existing keys and before the closing fence; the body after the
  // fence is left as it was.
  Json reply = host.call("update_frontmatter", Json{{"path", note.string()}, {"key", "status"}, {"value", "in progress"}});
  const std::string edited = "---\ntitle: Trip\nstatus: in progress\n---\nPacking list.\n";
  EXPECT_EQ(reply["ok"], edited) << reply.dump();
  EXPECT_EQ(read_text_file(note), edited);

  // A vault-relative path is accepted when vaultPath is given. An array value is written as an
  // inline list with every item quoted, so the numeric-looking 2025 still comes out as "2025".
  reply = host.call("update_frontmatter", Json{{"path", "Planning/trip-notes.md"},
                                               {"key", "tags"},
                                               {"value", Json::array({"travel", "2025"})},
                                               {"vaultPath", vault.string()}});
  EXPECT_EQ(reply["ok"], "---\ntitle: Trip\nstatus: in progress\ntags: [\"travel\", \"2025\"]\n---\nPacking list.\n")
      << reply.dump();

  // Deleting the key and, a few lines below, setting a key to null both remove the whole line,
  // which brings the header back to its original single title.
  reply = host.call("delete_frontmatter_property", Json{{"path", note.string()}, {"key", "status"}});
  EXPECT_EQ(reply["ok"], "---\ntitle: Trip\ntags: [\"travel\", \"2025\"]\n---\nPacking list.\n") << reply.dump();
  reply = host.call("update_frontmatter", Json{{"path", note.string()}, {"key", "tags"}, {"value", nullptr}});
  EXPECT_EQ(reply["ok"], "---\ntitle: Trip\n---\nPacking list.\n") << reply.dump();

  // The reply is the number of notes archived, here 1, and the note gains an _archived: true line
  // at the end of its header.
  reply = host.call("batch_archive_notes", Json{{"paths", {note.string()}}});
  EXPECT_EQ(reply["ok"], 1) << reply.dump();
  EXPECT_EQ(read_text_file(note), "---\ntitle: Trip\n_archived: true\n---\nPacking list.\n");

  // The _title is derived from the file name, so trip-notes.md gives Trip Notes, and the existing
  // title key stays as it was; ok true means the file was changed.
  reply = host.call("sync_note_title", Json{{"path", note.string()}});
  EXPECT_EQ(reply["ok"], true) << reply.dump();
  EXPECT_EQ(read_text_file(note), "---\ntitle: Trip\n_archived: true\n_title: Trip Notes\n---\nPacking list.\n");
  // A second sync finds _title already current and answers false, which leaves the file as the
  // previous step wrote it.
  EXPECT_EQ(host.call("sync_note_title", Json{{"path", note.string()}})["ok"], false);
}

TEST_F(FrontmatterE2E, EditsKeepTheRestOfTheFrontmatterTheListingReads) {
  // Notes as people write them: a list at the line start, a nested key of
  // the same name, a byte-order mark with blanks after the fence.
  const std::string bom = "\xEF\xBB\xBF";
  // The tags here form a block list whose dash items start at column zero. The update must replace
  // that whole block with one inline line and keep status below it.
  write_text_file(vault / "list.md", "---\ntags:\n- travel\n- 2025\nstatus: draft\n---\nBody\n");
  // Only the unindented status may match the delete; the indented status under meta must survive
  // it.
  write_text_file(vault / "nested.md", "---\nmeta:\n  status: x\ntags: [work]\nstatus: open\n---\nBody\n");
  // The opening fence carries a trailing space and every line ends in CRLF; the edit must keep the
  // mark, the fence and the CRLF endings.
  write_text_file(vault / "bom.md", bom + "--- \r\ntags: [home]\r\n---\r\nBody\r\n");
  // brelto_cache_dir keeps the listing's cache inside the sandbox.
  HostSession host(sandbox, {{"brelto_cache_dir", (sandbox.root() / "cache").string()}});
  register_vault(host, vault);

  Json reply = host.call("update_frontmatter", Json{{"path", "list.md"}, {"key", "tags"}, {"value", {"trips"}}});
  EXPECT_EQ(reply["ok"], "---\ntags: [\"trips\"]\nstatus: draft\n---\nBody\n") << reply.dump();
  reply = host.call("delete_frontmatter_property", Json{{"path", "nested.md"}, {"key", "status"}});
  EXPECT_EQ(reply["ok"], "---\nmeta:\n  status: x\ntags: [work]\n---\nBody\n") << reply.dump();
  // 1e21 must be written in full as 1000000000000000000000 rather than in exponent form, and the
  // new line takes CRLF like its neighbours.
  reply = host.call("update_frontmatter", Json{{"path", "bom.md"}, {"key", "n"}, {"value", 1e21}});
  EXPECT_EQ(reply["ok"], bom + "--- \r\ntags: [home]\r\nn: 1000000000000000000000\r\n---\r\nBody\r\n")
      << reply.dump();

  // The listing must parse each edited file back: the rewritten tags and the kept status, the
  // surviving tags in nested.md, and the tags behind the mark and CRLF.
  Json notes = host.call("list_vault", Json{{"path", vault.string()}});
  ASSERT_TRUE(notes.contains("ok")) << notes.dump();
  std::map<std::string, Json> listed;
  for (const Json& entry : notes["ok"]) listed[entry["filename"].get<std::string>()] = entry;
  EXPECT_EQ(listed["list.md"]["tags"], Json::array({"trips"})) << notes.dump();
  EXPECT_EQ(listed["list.md"]["status"], "draft") << notes.dump();
  EXPECT_EQ(listed["nested.md"]["tags"], Json::array({"work"})) << notes.dump();
  // Null, because only the nested meta status is left after the delete.
  EXPECT_EQ(listed["nested.md"]["status"], nullptr) << notes.dump();
  EXPECT_EQ(listed["bom.md"]["tags"], Json::array({"home"})) << notes.dump();
}

// The nested object value is refused while the arguments are decoded. The two reads at the end
// confirm that neither the outside file nor the note changed.
TEST_F(FrontmatterE2E, PathsOutsideTheVaultAreRefused) {
  HostSession host(sandbox);
  register_vault(host, vault);

  struct Case {
    std::string command;
    Json args;
    std::string error;
  };
  const Case cases[] = {
  // The boundary's own refusals are rows of
  // VaultBoundaryE2E.EveryBoundaryRefusalChangesNothing.
      {"update_frontmatter", Json{{"path", note.string()}, {"key", "k"}, {"value", {{"a", 1}}}},
       "invalid args `value` for command `update_frontmatter`: data did not match any variant of untagged enum "
       "FrontmatterValue"},
  };
  for (const auto& c : cases) {
    Json reply = host.call(c.command, c.args);
    EXPECT_EQ(reply["error"], c.error) << c.command << " " << c.args.dump() << " -> " << reply.dump();
  }
  EXPECT_EQ(read_text_file(outside / "secret.md"), "---\n---\n");
  EXPECT_EQ(read_text_file(note), "---\ntitle: Trip\n---\nPacking list.\n");
}

// BRELTO_OPENER makes the host run the fixture's script when it reveals a path. No vault is
// registered in this test.
TEST_F(FrontmatterE2E, RevealRunsTheOpenerWithThePathAsOneArgument) {
  HostSession host(sandbox, {{"BRELTO_OPENER", opener.string()}});
  // The folder name holds quotes, a semicolon and a command, so any shell reading of the path
  // would split it or create vault/pwned.
  const fs::path odd = vault / "it's a \"test\"; touch pwned";
  write_text_file(odd / "file $(x).md", "x");

  EXPECT_EQ(host.call("reveal_path_in_file_manager", Json{{"path", (odd / "file $(x).md").string()}})["ok"], nullptr);
  EXPECT_EQ(host.call("reveal_path_in_file_manager", Json{{"path", vault.string()}})["ok"], nullptr);
  // Revealing the file records its parent folder, while revealing a folder records that folder
  // itself. Each path arrives as exactly one NUL-ended argument.
  EXPECT_EQ(read_text_file(record), odd.string() + std::string(1, '\0') + vault.string() + std::string(1, '\0'));
  EXPECT_FALSE(fs::exists(vault / "pwned"));

  // A missing path gives an i18n error whose JSON carries the message key and the path as its one
  // value.
  const std::string missing = (vault / "gone.md").string();
  Json reply = host.call("reveal_path_in_file_manager", Json{{"path", missing}});
  EXPECT_EQ(reply["error"], "brelto:i18n-error:{\"key\":\"fileActions.error.pathMissing\",\"values\":{\"path\":\"" +
                                missing + "\"}}")
      << reply.dump();
}

}  // namespace
}  // namespace brelto::e2e
