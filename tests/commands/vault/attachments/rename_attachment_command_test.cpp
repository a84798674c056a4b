// rename_attachment through the registry: one record under `args`, the
// vault the attachment is really in, the boundary's plain errors, the
// rename's refusals as translatable error texts, and the reply.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "commands/command_fixture.hpp"
#include "json/record.hpp"
#include "support/path_arguments.hpp"
#include "support/temp_folder.hpp"
#include "support/vault_marks.hpp"
#include "vault_boundary/i18n_error.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;
using Json = json::Value;
using test_support::read_text_file;
using test_support::write_text_file;

// Each test starts with image.png embedded twice by trip.md, a plain note Plan.md and an empty
// album folder. A second vault holds o.png, which its o.md links.
class RenameAttachmentCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    register_both();
    write_text_file(active_ / "attachments" / "image.png", "PNG");
    write_text_file(active_ / "trip.md", "![](attachments/image.png \"Beach\") ![[image.png|300]]\n");
    write_text_file(active_ / "Plan.md", "# Plan\n");
    std::filesystem::create_directories(active_ / "attachments" / "album");
    write_text_file(other_ / "attachments" / "o.png", "O");
    write_text_file(other_ / "o.md", "[[attachments/o.png]]\n");
    // Taking the marks here clears those left by the setup's writes, so later checks see only what
    // the rename marked.
    test_support::take_vault_marks(active_);
    test_support::take_vault_marks(other_);
  }

  Result<std::string> call(std::string vault, std::string source, std::string requested) {
    return run("rename_attachment",
               Json{{"args", {{"vaultPath", vault}, {"sourcePath", source}, {"requestedName", requested}}}});
  }

  // The reply record holds the path relative to the vault, the final name, and the counts of notes
  // rewritten and notes that failed to be.
  static Result<std::string> reply(const std::string& path, const std::string& name, std::uint64_t updated,
                                   std::uint64_t failed = 0) {
    return json::write_compact(
        Json{{"newPath", path}, {"newName", name}, {"updatedFiles", updated}, {"failedUpdates", failed}});
  }
  static Result<std::string> error(std::string text) { return fail(std::move(text)); }
  // A refusal from the rename itself comes back as the i18n_error text of its key.
  static Result<std::string> key(std::string_view key) { return fail(vault_boundary::i18n_error(key)); }

  // One snapshot of both vaults, with the second one's paths prefixed other/, so a single
  // comparison shows that nothing changed in either.
  std::map<std::string, std::string> vaults() const {
    auto tree = test_support::tree_of(active_);
    for (auto& [path, held] : test_support::tree_of(other_)) tree["other/" + path] = held;
    return tree;
  }
};

TEST_F(RenameAttachmentCommandTest, RenamesAndRewritesTheNotes) {
  // The requested name is trimmed and its extension lowercased, giving Holiday.png. Both links in
  // trip.md are rewritten with their title and size kept, so one file is updated.
  EXPECT_EQ(call(active_.string(), "attachments/image.png", " Holiday.PNG "),
            reply("attachments/Holiday.png", "Holiday.png", 1));
  EXPECT_EQ(read_text_file(active_ / "attachments" / "Holiday.png"), "PNG");
  EXPECT_FALSE(fs::exists(active_ / "attachments" / "image.png"));
  EXPECT_EQ(read_text_file(active_ / "trip.md"), "![](attachments/Holiday.png \"Beach\") ![[Holiday.png|300]]\n");
  // The only note rewritten, trip.md, is the only one marked.
  EXPECT_EQ(test_support::take_vault_marks(active_),
            test_support::expected_marks({active_ / "trip.md"}, {"trip.md"}));
  // The same name again: nothing to do.
  const auto before = vaults();
  // A blank vault path with an absolute source, and a name without an extension that gains .png.
  // The result is the current name, so there are zero updates and the tree is unchanged.
  EXPECT_EQ(call("", (active_ / "attachments" / "Holiday.png").string(), "Holiday"),
            reply("attachments/Holiday.png", "Holiday.png", 0));
  EXPECT_EQ(vaults(), before);
}

TEST_F(RenameAttachmentCommandTest, AnAbsolutePathInAnotherKnownVaultIsRenamedThere) {
  const std::string o_png = (other_ / "attachments" / "o.png").string();
  // The page names the active vault, or a folder that is no vault.
  EXPECT_EQ(call(active_.string(), o_png, "renamed"), reply("attachments/renamed.png", "renamed.png", 1));
  EXPECT_EQ(read_text_file(other_ / "o.md"), "[[attachments/renamed.png]]\n");
  const std::string renamed = (other_ / "attachments" / "renamed.png").string();
  EXPECT_EQ(call(outside_.string(), renamed, "again"), reply("attachments/again.png", "again.png", 1));
  EXPECT_EQ(read_text_file(other_ / "o.md"), "[[attachments/again.png]]\n");
  // A relative path gets no second chance.
  EXPECT_EQ(call(outside_.string(), "attachments/again.png", "x"), error("Vault path must match the active vault"));
}

TEST_F(RenameAttachmentCommandTest, RefusalsChangeNothing) {
  const std::string a = active_.string();
  write_text_file(outside_ / "secret.png", "secret");
  struct Case {
    std::string vault;
    std::string source;
    std::string requested;
    Result<std::string> expected;
  };
  // Every row is refused. The first five get the boundary's plain texts: a missing file, a
  // relative or absolute escape, a vault folder that does not exist, and a NUL byte inside the
  // path. The rest get the rename's keys: a folder counts as missing, a Markdown note cannot be
  // renamed, and a blank name, con or a name with a slash is invalid.
  const std::vector<Case> cases = {
      // The boundary's texts, as they are.
      {a, "attachments/missing.png", "x", error("File does not exist")},
      {a, "../outside/secret.png", "x", error("Path must stay inside the active vault")},
      {a, (outside_ / "secret.png").string(), "x", error("Path must stay inside the active vault")},
      {(tmp_ / "gone").string(), "attachments/image.png", "x", error("Active vault is not available")},
      {a, "attachments/image.png" + std::string(1, '\0') + "zzz", "x",
       error("Path must not contain a NUL character")},
      // The rename's own, translatable.
      {a, "attachments/album", "x", key("editor.image.renameError.missing")},
      {a, "Plan.md", "x", key("editor.image.renameError.note")},
      {a, "attachments/image.png", "   ", key("editor.image.renameError.invalidName")},
      {a, "attachments/image.png", "con", key("editor.image.renameError.invalidName")},
      {a, "attachments/image.png", "a/b", key("editor.image.renameError.invalidName")},
  };
  const auto before = vaults();
  for (const auto& [vault, source, requested, expected] : cases) {
    EXPECT_EQ(call(vault, source, requested), expected) << source << " " << requested;
  }
  // No refusal changed either vault, the file outside them or the marks.
  EXPECT_EQ(vaults(), before);
  EXPECT_EQ(read_text_file(outside_ / "secret.png"), "secret");
  EXPECT_EQ(test_support::take_vault_marks(active_), test_support::VaultMarks{});
  // key() spelled out: the prefix followed by a record of the key with empty values.
  EXPECT_EQ(key("editor.image.renameError.note"),
            error(R"(brelto:i18n-error:{"key":"editor.image.renameError.note","values":{}})"));
}

TEST_F(RenameAttachmentCommandTest, ArgumentsAreOneRecordUnderArgs) {
  const std::string prefix = "invalid args `args` for command `rename_attachment`: ";
  const std::string a = active_.string();
  EXPECT_EQ(run("rename_attachment", Json{{"args", {{"vaultPath", a}, {"sourcePath", "attachments/image.png"}}}}),
            error(prefix + "missing field `requestedName`"));
  EXPECT_EQ(run("rename_attachment", Json{{"vaultPath", a}}),
            error(prefix + "command rename_attachment missing required key args"));
  // An array is also read as the record, with its items taken in field order: vault, source, then
  // requested name.
  EXPECT_EQ(run("rename_attachment", Json{{"args", Json::array({a, "attachments/image.png", "byarray"})}}),
            reply("attachments/byarray.png", "byarray.png", 1));
}

}  // namespace
}  // namespace brelto::commands::testing
