// The YAML frontmatter reader: when a note has a block, what its document
// is, and what content follows it.

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "vault/parsing/frontmatter_reader.hpp"

namespace brelto::vault {
namespace {

// A block opens only with exactly three dashes at the very start, after at most one byte-order
// mark. Trailing white space is allowed on both fences. The content loses leading blank lines, has
// CR LF turned into LF and gets a final newline.
TEST(FrontmatterReader, FindsTheBlockItsDocumentAndTheContent) {
  const struct {
    std::string_view name;
    std::string_view text;
    bool has_data;
    std::string_view content;
  } cases[] = {
      {"closed block", "---\na: 1\n---\n\n\nBody\nmore", true, "Body\nmore\n"},
      {"CR LF lines", "---\r\na: 1\r\n---\r\n\r\nBody\r\n", true, "Body\n"},
      {"fences with trailing white space", "---  \na: 1\n--- \t\nBody\n", true, "Body\n"},
      {"no block", "Body\n---\na: 1\n---\n", false, "Body\n---\na: 1\n---\n"},
      {"space before the fence", " ---\na: 1\n---\n", false, " ---\na: 1\n---\n"},
      {"unclosed block", "---\na: 1\n\nText\n", false, "a: 1\n\nText\n"},
      {"empty block", "---\n---\nBody", false, "Body\n"},
      {"block of white space", "---\n  \n---\nBody", false, "Body\n"},
      {"null document", "---\n~\n---\nBody", false, "Body\n"},
      {"invalid YAML", "---\ntitle: a: b\n---\nBody\n", false, "---\ntitle: a: b\n---\nBody\n"},
      {"a closing line of four dashes does not close", "---\na: 1\n----\nBody\n", false, "a: 1\n----\nBody\n"},
      {"fence alone, without its line end", "---", false, "---"},
      {"block then nothing", "---\na: 1\n---", true, ""},
      {"after a byte-order mark", "\xEF\xBB\xBF---\na: 1\n---\nBody\n", true, "Body\n"},
      {"mark and blanks with CR LF", "\xEF\xBB\xBF--- \r\na: 1\r\n---\t\r\nBody\r\n", true, "Body\n"},
      {"two marks", "\xEF\xBB\xBF\xEF\xBB\xBF---\na: 1\n---\n", false, "\xEF\xBB\xBF\xEF\xBB\xBF---\na: 1\n---\n"},
  };
  // An empty, white-space or null block gives no data but still removes the block. Invalid YAML
  // keeps the whole text. An unclosed block drops only its opening line.
  for (const auto& c : cases) {
    const NoteFrontmatter read = read_note_frontmatter(c.text);
    EXPECT_EQ(read.data.has_value(), c.has_data) << c.name;
    EXPECT_EQ(read.content, c.content) << c.name;
  }
}

TEST(FrontmatterReader, GivesListsAndTextsAsTheyParse) {
  // A document that is a list still counts as data. It is not required to be a mapping.
  const auto list = read_note_frontmatter("---\n- a\n- b\n---\n");
  ASSERT_TRUE(list.data);
  EXPECT_EQ(list.data->kind(), YamlValue::Kind::list);
  // The block's lines are trimmed as a whole before they are parsed.
  const auto indented = read_note_frontmatter("---\n   title: x\n---\n");
  ASSERT_TRUE(indented.data);
  ASSERT_NE(indented.data->find("title"), nullptr);
  EXPECT_EQ(indented.data->find("title")->as_text(), "x");
}

}  // namespace
}  // namespace brelto::vault
