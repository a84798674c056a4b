/*
 * Checks split_frontmatter, which sorts a note into one of three outcomes: Found, with the YAML
 * between the fences, the body from just after the closing dashes and the opening fence's line
 * end; Unclosed, with the text after the opening fence; or NoBlock. It also checks note_body,
 * which gives the body with leading white space trimmed, or nullopt when there is no closed block.
 */
#include "frontmatter/split.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace brelto::vault {
namespace {

using frontmatter::frontmatter_split::Found;
using frontmatter::frontmatter_split::NoBlock;
using frontmatter::frontmatter_split::Unclosed;

TEST(FrontmatterSplit, FoundBlocks) {
  struct Case {
    std::string text;
    std::string yaml;
    std::string body;
    std::string newline;
  };
  // Trace of the first row: "---\na: 1\n---\nBody" gives yaml "a: 1" without its line end, body
  // "\nBody" starting right after the closing dashes, and newline "\n" from the opening fence; a
  // fence's trailing white space likewise stays at the start of the body.
  const Case cases[] = {
      {"---\na: 1\n---\nBody", "a: 1", "\nBody", "\n"},
      {"---\r\na: 1\r\n---\r\nBody", "a: 1", "\r\nBody", "\r\n"},
      {"---\n---", "", "", "\n"},
      {"---\n---\nx", "", "\nx", "\n"},
      {"---\na: 1\nb: 2\n---\n", "a: 1\nb: 2", "\n", "\n"},
      // Any fence line closes, whatever its line end.
      {"---\r\na: 1\n---\r\nb: 2\r\n---\r\n", "a: 1", "\r\nb: 2\r\n---\r\n", "\r\n"},
      // Fences with trailing white space, after a byte-order mark, with CR LF.
      {"--- \na: 1\n---\t \nBody", "a: 1", "\t \nBody", "\n"},
      {"---  \r\na: 1\r\n--- \r\nBody", "a: 1", " \r\nBody", "\r\n"},
      {"\xEF\xBB\xBF---\na: 1\n---\nBody", "a: 1", "\nBody", "\n"},
      {"\xEF\xBB\xBF--- \r\na: 1\r\n---\r\n", "a: 1", "\r\n", "\r\n"},
      {"---\n\n---\n", "", "\n", "\n"},
  };
  for (const auto& c : cases) {
    const frontmatter::FrontmatterSplit split = frontmatter::split_frontmatter(c.text);
    ASSERT_TRUE(std::holds_alternative<Found>(split)) << c.text;
    const auto& found = std::get<Found>(split);
    EXPECT_EQ(found.yaml, c.yaml) << c.text;
    EXPECT_EQ(found.body, c.body) << c.text;
    EXPECT_EQ(found.newline, c.newline) << c.text;
  }
}

TEST(FrontmatterSplit, UnclosedAndMissingBlocks) {
  // Unclosed keeps everything after the opening fence line as rest and still reports that fence's
  // line end.
  const frontmatter::FrontmatterSplit unclosed = frontmatter::split_frontmatter("---\na: 1\nno end");
  ASSERT_TRUE(std::holds_alternative<Unclosed>(unclosed));
  EXPECT_EQ(std::get<Unclosed>(unclosed).rest, "a: 1\nno end");
  EXPECT_EQ(std::get<Unclosed>(unclosed).newline, "\n");
  // An opening fence with nothing after it is Unclosed, not NoBlock.
  EXPECT_TRUE(std::holds_alternative<Unclosed>(frontmatter::split_frontmatter("---\n")));
  // Only a line of three dashes (trailing white space allowed) closes.
  for (std::string text : {"---\na: 1\n---x", "---\na: 1\n----\nb", "---\na: 1\n ---\n", "\xEF\xBB\xBF---\na\n"}) {
    EXPECT_TRUE(std::holds_alternative<Unclosed>(frontmatter::split_frontmatter(text))) << text;
  }

  // NoBlock covers a first line that is not three dashes with optional trailing white space ended
  // by a line end, after at most one byte-order mark: a bare --- or "--- " with no line end, a
  // leading space, two marks, extra text, or an empty note.
  for (std::string text : {"---", "--- ", " ---\na\n---\n", "\xEF\xBB\xBF ---\na\n---\n",
                           "\xEF\xBB\xBF\xEF\xBB\xBF---\na\n---\n",
                           "---x\na\n---\n", "\xEF\xBB\xBF", "# Title", ""}) {
    EXPECT_TRUE(std::holds_alternative<NoBlock>(frontmatter::split_frontmatter(text))) << text;
  }
}

TEST(FrontmatterSplit, NoteBody) {
  struct Case {
    std::string text;
    std::optional<std::string> body;
  };
  // note_body gives nullopt for NoBlock and Unclosed alike, and an empty string when only blank
  // lines follow the block; leading blank lines and white space of the body are trimmed.
  const Case cases[] = {
      {"---\na: 1\n---\n\n# Title", "# Title"},
      {"# Title\ntext", std::nullopt},
      {"---\na: 1\nunclosed", std::nullopt},
      {"--- words\nx\n---rest", std::nullopt},  // the one fence rule: `--- words` opens no block
      {"\xEF\xBB\xBF--- \na: 1\n---  \n\nBody", "Body"},
      {"---\r\na: 1\r\n---\r\n\r\nBody", "Body"},
      {"---\na: 1\n---\n \xE3\x80\x80 x", "x"},  // Unicode white space too
      {"---\na: 1\n---\n\n", ""},
  };
  for (const auto& c : cases) {
    auto body = frontmatter::note_body(c.text);
    // The result is copied into an optional string so each row compares by content.
    EXPECT_EQ(body ? std::optional<std::string>(*body) : std::nullopt, c.body) << c.text;
  }
}

}  // namespace
}  // namespace brelto::vault
