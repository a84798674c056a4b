// The note commands through the command registry: argument keys, the JSON
// replies the page gets, and the framework's argument errors.

#include "commands/vault/note_io/note_io_commands.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json/record.hpp"
#include "note_io_fixture.hpp"

namespace brelto::commands::testing {
namespace {

using Json = json::Value;

class NoteIoCommandsTest : public NoteIoTest {};

TEST_F(NoteIoCommandsTest, ReadForOpenRepliesWithContentCountsAndReadTime) {
  // The two-byte "é" counts as one UTF-16 unit, so counts.bytes below is 1.
  write_text_file(active_ / "n.md", "\xC3\xA9");
  // A null vaultPath is accepted and read as absent, so the active vault is used.
  auto reply = run("read_note_for_open", Json{{"path", "n.md"}, {"vaultPath", nullptr}});
  ASSERT_TRUE(reply) << reply.error();
  const Json value = Json::parse(*reply);
  std::vector<std::string> keys;
  for (const auto& [key, item] : value.items()) keys.push_back(key);
  // The reply keeps its keys in this order.
  EXPECT_EQ(keys, (std::vector<std::string>{"content", "counts", "readMs"}));
  EXPECT_EQ(value["content"], "\xC3\xA9");
  EXPECT_TRUE(value["readMs"].is_number_unsigned());
  const std::string counts = value["counts"].dump();
  // Only the ends of counts are checked, so the fields in between can change without breaking this
  // test.
  EXPECT_TRUE(counts.starts_with(R"({"bytes":1,"blocks":)")) << counts;
  EXPECT_TRUE(counts.ends_with(R"("quotes":0,"mermaid":0})")) << counts;
  // The reply is compact JSON with no spaces.
  EXPECT_EQ(reply->find(' '), std::string::npos) << *reply;
}

TEST_F(NoteIoCommandsTest, EachCommandRepliesInItsOwnForm) {
  write_text_file(active_ / "n.md", "say \"hi\"\n");
  write_text_file(active_ / "t.txt", "plain\n");
  // A string reply is JSON-encoded, so the quotes and the newline come back escaped.
  EXPECT_EQ(run("get_note_content", Json{{"path", "n.md"}}), Result<std::string>(R"("say \"hi\"\n")"));
  EXPECT_EQ(run("read_vault_file_text", Json{{"path", "t.txt"}}), Result<std::string>(R"("plain\n")"));
  // validate_note_content compares the given content with the file on disk and replies with a bare
  // JSON boolean.
  EXPECT_EQ(run("validate_note_content", Json{{"path", "n.md"}, {"content", "say \"hi\"\n"}}),
            Result<std::string>("true"));
  EXPECT_EQ(run("validate_note_content", Json{{"path", "n.md"}, {"content", "other"}}), Result<std::string>("false"));
  // A successful save replies with JSON null.
  EXPECT_EQ(run("save_note_content", Json{{"path", "s.md"}, {"content", "# S\n"}, {"vaultPath", active_.string()}}),
            Result<std::string>("null"));
  EXPECT_TRUE(fs::exists(active_ / "s.md"));

  auto entry = run("reload_vault_entry", Json{{"path", "s.md"}});
  ASSERT_TRUE(entry) << entry.error();
  // The entry is checked only up to the filename: the absolute path comes first, then the
  // filename.
  EXPECT_TRUE(entry->starts_with(R"({"path":")" + (active_ / "s.md").string() + R"(","filename":"s.md",)")) << *entry;

  auto created = run("create_note_content", Json{{"path", "c.md"}, {"content", "# C\n"}});
  ASSERT_TRUE(created) << created.error();
  const Json value = Json::parse(*created);
  std::vector<std::string> keys;
  for (const auto& [key, item] : value.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"content", "entry"}));
  EXPECT_EQ(value["content"], read_text_file(active_ / "c.md"));
  EXPECT_EQ(value["entry"]["path"], (active_ / "c.md").string());
}

TEST_F(NoteIoCommandsTest, ArgumentsAreReadInTheirDeclaredOrder) {
  // With no arguments, the error names `path`, the first declared key, wrapped in the framework's
  // "invalid args" prefix.
  EXPECT_EQ(run("save_note_content", Json::object()),
            Result<std::string>(fail("invalid args `path` for command `save_note_content`: "
                                     "command save_note_content missing required key path")));
  // A number where text is expected fails on that key even though `path` is valid.
  auto mistyped = run("create_note_content", Json{{"path", "a.md"}, {"content", 3}});
  ASSERT_FALSE(mistyped);
  EXPECT_TRUE(mistyped.error().starts_with("invalid args `content` for command `create_note_content`: "))
      << mistyped.error();
  // vaultPath may be null, as above, but a number is rejected.
  auto bad_vault = run("read_note_for_open", Json{{"path", "a.md"}, {"vaultPath", 1}});
  ASSERT_FALSE(bad_vault);
  EXPECT_TRUE(bad_vault.error().starts_with("invalid args `vaultPath` for command `read_note_for_open`: "))
      << bad_vault.error();
}

}  // namespace
}  // namespace brelto::commands::testing
