// Creating, saving and reading a note through the real executable in a
// registered, active vault; saves that try to leave the vault are refused
// with the page's error texts and write nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

class NoteIoE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(vault);
    fs::create_directories(outside);
    // This symlink leads from inside the vault to the outside folder.
    fs::create_directory_symlink(outside, vault / "escape");
  }

  // The audit lines the doctor wrote below the app data folder.
  std::string audit_text() const {
    std::string text;
    const fs::path data = sandbox.home() / ".local" / "share";
    if (!fs::exists(data)) return text;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
      if (entry.path().parent_path().filename() == "audit" && entry.path().extension() == ".jsonl") {
        text += read_text_file(entry.path());
      }
    }
    return text;
  }

  Sandbox sandbox;
  fs::path vault = sandbox.root() / "vault";
  fs::path outside = sandbox.root() / "outside";
};

TEST_F(NoteIoE2E, CreateSaveAndReadBackANote) {
  HostSession host(sandbox);
  register_vault(host, vault);

  // The relative path resolves in the active vault. The reply carries the content as written to
  // disk, and an entry whose title comes from the first heading.
  Json created = host.call("create_note_content", Json{{"path", "Ideas/trip.md"}, {"content", "# Trip\n\nfirst\n"}});
  ASSERT_TRUE(created.contains("ok")) << created.dump();
  const fs::path note = vault / "Ideas" / "trip.md";
  EXPECT_EQ(created["ok"]["content"], read_text_file(note));
  EXPECT_EQ(created["ok"]["entry"]["path"], note.string());
  EXPECT_EQ(created["ok"]["entry"]["title"], "Trip");

  // Creating an existing note is refused, and the error names its absolute path.
  Json again = host.call("create_note_content", Json{{"path", "Ideas/trip.md"}, {"content", "# Other\n"}});
  EXPECT_EQ(again["error"], "File already exists: " + note.string());

  // _id is set in advance so that reload_vault_entry can be checked against a known id.
  const std::string edited = "---\n_id: fixed\n---\n# Trip\n\nsecond \xC3\xA9\n";
  Json saved = host.call("save_note_content", Json{{"path", note.string()}, {"content", edited}});
  ASSERT_TRUE(saved.contains("ok")) << saved.dump();
  EXPECT_EQ(saved["ok"], nullptr);

  Json opened = host.call("read_note_for_open", Json{{"path", "Ideas/trip.md"}});
  ASSERT_TRUE(opened.contains("ok")) << opened.dump();
  const std::string content = opened["ok"]["content"];
  EXPECT_EQ(content, read_text_file(note));
  // Saving adds a _modified property, so the text read back differs from the text sent but ends
  // with the same body.
  EXPECT_NE(content.find("_modified: "), std::string::npos) << content;
  EXPECT_TRUE(content.ends_with("# Trip\n\nsecond \xC3\xA9\n")) << content;
  EXPECT_EQ(opened["ok"]["counts"]["bytes"], content.size() - 1);  // "é" is one UTF-16 unit

  // Validating the text just read back gives true, and get_note_content returns that same text.
  EXPECT_EQ(host.call("validate_note_content", Json{{"path", "Ideas/trip.md"}, {"content", content}})["ok"], true);
  EXPECT_EQ(host.call("get_note_content", Json{{"path", "Ideas/trip.md"}})["ok"], content);
  Json entry = host.call("reload_vault_entry", Json{{"path", note.string()}});
  EXPECT_EQ(entry["ok"]["id"], "fixed") << entry.dump();

  // Quit closes the session, and the process is expected to exit with 0.
  host.send(Json{{"quit", true}});
  EXPECT_EQ(host.wait_exit(), 0);
}

TEST_F(NoteIoE2E, SavesOutsideTheVaultAreRefused) {
  { std::ofstream(outside / "victim.md", std::ios::binary) << "victim"; }
  HostSession host(sandbox);
  register_vault(host, vault);

  struct Case {
    Json args;
    std::string error;
  };
  const Case cases[] = {
  // The boundary's own refusals are rows of
  // VaultBoundaryE2E.EveryBoundaryRefusalChangesNothing.
      {{{"content", "x"}}, "invalid args `path` for command `save_note_content`: "
                           "command save_note_content missing required key path"},
  };
  for (const auto& c : cases) {
    Json reply = host.call("save_note_content", c.args);
    EXPECT_EQ(reply["error"], c.error) << c.args.dump();
  }
  EXPECT_EQ(read_text_file(outside / "victim.md"), "victim");

  // The write tripwire's refusal reaches the page and the doctor's audit.
  const std::string runaway = "# Runaway\n\n" + std::string(600, '\\') + "*\n";
  // This text with 600 backslashes before the * is expected to trip the write tripwire. The
  // refusal starts with brelto_tripwire:, nothing is written, and the audit records the editor
  // origin and a refuse verdict.
  Json refused = host.call("save_note_content", Json{{"path", "runaway.md"}, {"content", runaway}});
  ASSERT_TRUE(refused.contains("error")) << refused.dump();
  EXPECT_TRUE(refused["error"].get<std::string>().starts_with("brelto_tripwire:")) << refused.dump();
  EXPECT_FALSE(fs::exists(vault / "runaway.md"));
  const std::string audit = audit_text();
  EXPECT_NE(audit.find(R"("origin":"editor")"), std::string::npos) << audit;
  EXPECT_NE(audit.find(R"("verdict":"refuse")"), std::string::npos) << audit;

  host.send(Json{{"quit", true}});
  EXPECT_EQ(host.wait_exit(), 0);
}

}  // namespace
}  // namespace brelto::e2e
