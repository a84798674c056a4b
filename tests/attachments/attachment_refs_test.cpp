// The references notes make to attachments: how one captured target
// resolves, what the four patterns find in a note's text, and the
// collection over a whole vault on disk.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "attachments/attachment_files.hpp"
#include "attachments/attachment_refs.hpp"
#include "support/temp_folder.hpp"

namespace brelto::attachments {
namespace {

namespace fs = std::filesystem;
using Keys = std::set<std::string>;
using test_support::write_text_file;

Keys sorted(const AttachmentKeys& keys) { return Keys(keys.begin(), keys.end()); }

struct Resolved {
  Keys paths;
  Keys names;
  bool operator==(const Resolved&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Resolved& resolved) {
  out << "paths {";
  for (const auto& path : resolved.paths) out << " '" << path << "'";
  out << " } names {";
  for (const auto& name : resolved.names) out << " '" << name << "'";
  return out << " }";
}

Resolved resolve(std::string_view target, std::string_view folder, const fs::path& root = "/vaults/My Vault") {
  AttachmentKeys paths;
  AttachmentKeys names;
  resolve_attachment_ref(AttachmentRefContext{paths, names, root, folder}, target);
  return {sorted(paths), sorted(names)};
}

TEST(AttachmentRefResolution, Table) {
  const struct Case {
    std::string target;
    std::string folder;
    Resolved expected;
  } cases[] = {
      // Plain targets: against the note's folder, from the root for
      // "attachments/...", and bare names besides.
      {"attachments/a.png", "", {{"attachments/a.png"}, {}}},
      {"attachments/a.png", "notes", {{"attachments/a.png"}, {}}},
      {"../attachments/a.png", "notes/daily", {{"notes/attachments/a.png"}, {}}},
      {"a.png", "notes", {{}, {"a.png"}}},
      {"a.png", "projects/attachments", {{"projects/attachments/a.png"}, {"a.png"}}},
      {"sub/attachments/B.png", "notes", {{"notes/sub/attachments/b.png"}, {}}},
      {"Diagram.PNG", "", {{}, {"diagram.png"}}},
      {"\u00C4rger.PNG", "", {{}, {"\u00E4rger.png"}}},
      {"attachments/\u00C9t\u00C9.png", "", {{"attachments/\u00E9t\u00E9.png"}, {}}},
      // Only a folder named exactly "attachments" counts.
      {"Attachments/a.png", "", {{}, {}}},
      {"notes/b.png", "", {{}, {}}},
      {"attachments.png", "", {{}, {"attachments.png"}}},
      // Angle brackets, white space (Unicode too) around and inside them.
      {"<attachments/my file.png>", "", {{"attachments/my file.png"}, {}}},
      {" \u00A0<< attachments/a.png >>\t", "", {{"attachments/a.png"}, {}}},
      {"<>", "", {{}, {}}},
      {"  ", "", {{}, {}}},
      // Percent escapes: two hex digits of either case, nothing else.
      {"attachments/Photo%20One.png", "", {{"attachments/photo one.png"}, {}}},
      {"attachments/x%2B5.png", "", {{"attachments/x+5.png"}, {}}},
      {"attachments/x%2b5.png", "", {{"attachments/x+5.png"}, {}}},
      {"attachments/%+5.png", "", {{"attachments/%+5.png"}, {}}},
      {"attachments/%zz.png", "", {{"attachments/%zz.png"}, {}}},
      {"attachments/100%", "", {{"attachments/100%"}, {}}},
      {"attachments/a%2", "", {{"attachments/a%2"}, {}}},
      {"attachments/%C3%A9.png", "", {{"attachments/\u00E9.png"}, {}}},
      {"attachments/%FF.png", "", {{"attachments/\uFFFD.png"}, {}}},
      {"attachments%2Fa.png", "", {{"attachments/a.png"}, {}}},
      // A query or fragment is cut off, a decoded one too.
      {"attachments/a.png?raw=1", "", {{"attachments/a.png"}, {}}},
      {"attachments/a.png#page=2", "", {{"attachments/a.png"}, {}}},
      {"attachments/a%3Fb.png", "", {{"attachments/a"}, {}}},
      {"attachments/a%23b.png", "", {{"attachments/a"}, {}}},
      {"#heading", "", {{}, {}}},
      {"?x", "", {{}, {}}},
      // "\" is a separator.
      {"attachments\\2024\\a.png", "", {{"attachments/2024/a.png"}, {}}},
      {"..\\attachments\\a.png", "notes", {{"attachments/a.png"}, {}}},
      // Leading "./" pairs go; "." and ".." count.
      {"./attachments/a.png", "notes", {{"attachments/a.png"}, {}}},
      {"././a.png", "attachments", {{"attachments/a.png"}, {"a.png"}}},
      {"./", "", {{}, {}}},
      {"attachments/x/../a.png", "", {{"attachments/a.png"}, {}}},
      {"attachments/./2024//a.png", "", {{"attachments/2024/a.png"}, {}}},
      // Climbing out of the vault drops the target.
      {"../attachments/a.png", "", {{}, {}}},
      {"../../attachments/a.png", "notes", {{}, {}}},
      {"attachments/../../a.png", "", {{}, {}}},
      // URLs are dropped; a single letter before ":" is a drive.
      {"https://example.com/attachments/a.png", "", {{}, {}}},
      {"mailto:me@example.com", "", {{}, {}}},
      {"data:image/png;base64,AAAA", "", {{}, {}}},
      {"git+ssh://host/attachments/a.png", "", {{}, {}}},
      {"1:attachments/a.png", "", {{}, {}}},
      {"c:x.png", "", {{}, {"c:x.png"}}},
      // Absolute paths into the vault, its root in any letter case.
      {"/vaults/My Vault/attachments/A.png", "notes", {{"attachments/a.png"}, {}}},
      {"/VAULTS/my vault/attachments/a.png", "", {{"attachments/a.png"}, {}}},
      {"\\vaults\\My Vault\\attachments\\a.png", "", {{"attachments/a.png"}, {}}},
      // One leading "/" is the vault root; "//" and drive paths elsewhere
      // name nothing in the vault.
      {"/attachments/a.png", "notes", {{"attachments/a.png"}, {}}},
      {"/elsewhere/attachments/a.png", "notes", {{"elsewhere/attachments/a.png"}, {}}},
      {"/vaults/My Vault/../attachments/a.png", "", {{"vaults/attachments/a.png"}, {}}},
      {"//server/attachments/a.png", "", {{}, {}}},
      {"D:/other/attachments/a.png", "", {{}, {}}},
      // A lone "/" names the note's folder.
      {"/", "notes/attachments", {{"notes/attachments"}, {}}},
      {"/", "", {{}, {}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve(c.target, c.folder), c.expected) << "'" << c.target << "' in '" << c.folder << "'";
  }
}

TEST(AttachmentRefResolution, ADrivePathIntoAVaultOnADrive) {
  const fs::path root = "C:\\Users\\Me\\Vault";
  EXPECT_EQ(resolve("c:/users/ME/vault/attachments/A.png", "notes", root), (Resolved{{"attachments/a.png"}, {}}));
  EXPECT_EQ(resolve("C:\\Users\\Me\\Vault\\attachments\\a.png", "", root), (Resolved{{"attachments/a.png"}, {}}));
  EXPECT_EQ(resolve("C:/Users/Other/attachments/a.png", "", root), (Resolved{}));
}

Resolved extract(std::string_view text, const fs::path& note = "/vaults/My Vault/notes/x.md") {
  const AttachmentRefs refs = extract_attachment_refs("/vaults/My Vault", note, text);
  return {sorted(refs.paths), sorted(refs.names)};
}

TEST(AttachmentRefExtraction, TheFourPatterns) {
  const struct Case {
    std::string text;
    Resolved expected;
  } cases[] = {
      {"![x](attachments/a.png)", {{"attachments/a.png"}, {}}},
      {"[doc]( attachments/a.pdf )", {{"attachments/a.pdf"}, {}}},
      // A title after the target is not part of it.
      {R"(![x](<attachments/my pic.png> "A title"))", {{"attachments/my pic.png"}, {}}},
      {R"(![x](attachments/b.png "A title"))", {{"attachments/b.png"}, {}}},
      {"![x](\u00A0attachments/c.png)", {{"attachments/c.png"}, {}}},
      // Reference definitions at the start of a line, up to three spaces in.
      {"[ref]: attachments/a.png", {{"attachments/a.png"}, {}}},
      {"intro\n   [ref]:   <attachments/my file.png>\n", {{"attachments/my file.png"}, {}}},
      {"    [ref]: attachments/a.png", {{}, {}}},
      {"text [ref]: attachments/a.png", {{}, {}}},
      // Wikilinks and embeds, without alias or heading; no closing needed.
      {"![[Diagram.PNG|400]]", {{}, {"diagram.png"}}},
      {"[[attachments/Report.pdf#page=2]]", {{"attachments/report.pdf"}, {}}},
      {"[[attachments/open.png", {{"attachments/open.png"}, {}}},
      // HTML attributes in any letter case, either quote on either side.
      {"<img SRC='attachments/g.png'>", {{"attachments/g.png"}, {}}},
      {R"(<a HREF = "attachments/h.pdf'>)", {{"attachments/h.pdf"}, {}}},
      {R"(<img data-src="attachments/i.png">)", {{"attachments/i.png"}, {}}},
      {R"(<img xsrc="attachments/j.png">)", {{}, {}}},
      {R"(<img src="data:image/png;base64,AAAA">)", {{}, {}}},
      {"[mail](mailto:a@example.com)", {{}, {}}},
      // Markdown is not parsed: code blocks and comments count.
      {"```\n![x](attachments/code.png)\n```\n<!-- [[old.png]] -->", {{"attachments/code.png"}, {"old.png"}}},
      // Every match of every pattern, repeated ones once.
      {"![a](attachments/a.png) ![b](attachments/A.PNG) [[b.png]] <img src=\"attachments/c.png\">",
       {{"attachments/a.png", "attachments/c.png"}, {"b.png"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(extract(c.text), c.expected) << c.text;
}

TEST(AttachmentRefExtraction, TargetsResolveAgainstTheNotesFolder) {
  EXPECT_EQ(extract("![](../attachments/a.png)", "/vaults/My Vault/notes/daily/x.md"),
            (Resolved{{"notes/attachments/a.png"}, {}}));
  EXPECT_EQ(extract("![](attachments/a.png)", "/vaults/My Vault/notes/daily/x.md"),
            (Resolved{{"attachments/a.png"}, {}}));
  EXPECT_EQ(extract("![](../attachments/a.png)", "/vaults/My Vault/x.md"), (Resolved{}));
  // A note outside the root is taken as one at the root.
  EXPECT_EQ(extract("![](attachments/a.png) ![](a.png)", "/elsewhere/x.md"),
            (Resolved{{"attachments/a.png"}, {"a.png"}}));
}

TEST(AttachmentRefExtraction, TextThatIsNotUtf8RefersToNothing) {
  EXPECT_EQ(extract("![x](attachments/a.png) \xFF"), (Resolved{}));
}

class AttachmentRefCollection : public ::testing::Test {
 protected:
  Result<Keys> collect() {
    auto keys = collect_attachment_references(vault_);
    if (!keys) return fail(std::move(keys).error());
    return sorted(*keys);
  }

  test_support::TempFolder tmp_{"brelto-attachment-refs"};
  fs::path vault_ = tmp_ / "vault";
};

TEST_F(AttachmentRefCollection, PathsFromEveryNoteAndBareNamesOnlyWhenUnique) {
  write_text_file(vault_ / "attachments/one.png", "1");
  write_text_file(vault_ / "attachments/2024/01/image.png", "i");
  write_text_file(vault_ / "attachments/2024/02/Image.PNG", "I");
  write_text_file(vault_ / "attachments/unique.png", "u");
  write_text_file(vault_ / "attachments/shared.png", "s");
  write_text_file(vault_ / "notes/shared.png", "not an attachment");
  write_text_file(vault_ / "notes/plain.png", "p");
  write_text_file(vault_ / "attachments/unused.png", "x");
  write_text_file(vault_ / "notes/a.md", "![](../attachments/one.png) ![[image.png]]");
  write_text_file(vault_ / "notes/readme.MD", "![[UNIQUE.png]] [[shared.png]] [[plain.png]]");
  // Notes in dot folders count; a Markdown file in an attachments folder is
  // no note.
  write_text_file(vault_ / ".trash/old.md", "![](/attachments/2024/01/image.png)");
  write_text_file(vault_ / "attachments/old.md", "![](unused.png)");
  // A link is no note, whatever it points at.
  write_text_file(tmp_ / "elsewhere.md", "![](attachments/unused.png)");
  fs::create_symlink(tmp_ / "elsewhere.md", vault_ / "linked.md");

  EXPECT_EQ(collect(), Result<Keys>(Keys{"attachments/2024/01/image.png", "attachments/one.png",
                                          "attachments/unique.png"}));
}

TEST_F(AttachmentRefCollection, NoBareNameNeedsNoCount) {
  write_text_file(vault_ / "attachments/a.png", "a");
  write_text_file(vault_ / "n.md", "![](attachments/A.png) ![](attachments/gone.png)");
  // A key is kept whether or not a file bears it.
  EXPECT_EQ(collect(), Result<Keys>(Keys{"attachments/a.png", "attachments/gone.png"}));
  fs::remove_all(vault_);
  EXPECT_EQ(collect(), Result<Keys>(Keys{}));
}

TEST_F(AttachmentRefCollection, OneUnreadableNoteFailsTheWholeCollection) {
  write_text_file(vault_ / "attachments/a.png", "a");
  write_text_file(vault_ / "good.md", "![](attachments/a.png)");
  write_text_file(vault_ / "deep/.hidden/bad.md", "caf\xE9");
  EXPECT_EQ(collect(), Result<Keys>(fail(std::string(kUnreadableNoteKey))));
  // A file of another kind may hold any bytes.
  fs::rename(vault_ / "deep/.hidden/bad.md", vault_ / "deep/.hidden/bad.bin");
  EXPECT_EQ(collect(), Result<Keys>(Keys{"attachments/a.png"}));
  // A FIFO named like a note is no note and is never opened.
  ASSERT_EQ(::mkfifo((vault_ / "pipe.md").c_str(), 0644), 0);
  EXPECT_EQ(collect(), Result<Keys>(Keys{"attachments/a.png"}));
}

TEST_F(AttachmentRefCollection, TheResultDoesNotDependOnWhichNoteIsReadFirst) {
  Keys expected;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "a" + std::to_string(i) + ".png";
    write_text_file(vault_ / "attachments" / name, "x");
    write_text_file(vault_ / ("n" + std::to_string(i) + ".md"), "![](attachments/" + name + ") [[b" +
                                                                     std::to_string(i % 7) + ".png]]");
    expected.insert("attachments/" + name);
  }
  // Bare names gathered on different threads still find their file.
  write_text_file(vault_ / "attachments/b3.png", "b");
  expected.insert("attachments/b3.png");
  for (int round = 0; round < 3; ++round) EXPECT_EQ(collect(), Result<Keys>(expected));
}

}  // namespace
}  // namespace brelto::attachments
