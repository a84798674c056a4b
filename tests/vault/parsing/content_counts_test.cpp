// The structure counts of a note sent with every note read.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "json/record.hpp"
#include "vault/parsing/content_counts.hpp"
#include "vault/parsing/content_counts_record.hpp"

namespace brelto::vault {
namespace {

// The bytes field counts UTF-16 code units, not UTF-8 bytes. Each ASCII character counts one, and
// CR and LF count one each, so CR LF counts two. A two-byte or three-byte sequence counts one, and
// a four-byte sequence counts two.
TEST(NoteContentCounts, BytesAreUtf16Units) {
  const std::pair<std::string_view, std::uint64_t> cases[] = {
      {"", 0}, {"abc", 3}, {"\xC3\xA9", 1}, {"\xF0\x9F\x98\x80", 2}, {"a\r\nb", 4}, {"\xE4\xB8\xAD\xE6\x96\x87", 2},
  };
  for (const auto& [text, units] : cases) {
    EXPECT_EQ(count_note_content(text).bytes, units) << text;
  }
  // Empty text leaves every count at zero, so the record equals a default-constructed one.
  EXPECT_EQ(count_note_content(""), NoteContentCounts{});
}

// A blank or white-space line ends a block. A heading (one to six hashes then a space, indented
// under four) or a thematic break interrupts a paragraph. A line that follows a heading joins it,
// and list items and hashtags do not interrupt.
TEST(CountTextBlocks, SplitsParagraphsHeadingsBreaksAndFences) {
  // Blank lines inside a fence do not split it. A fence is closed only by the same mark, at least
  // as long, with nothing but spaces after it. Frontmatter is left out of the count, unless it is
  // unclosed.
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"", 0},
      {"one\n \t\ntwo", 2},
      {"# Heading\nparagraph", 1},
      {"paragraph\n# Heading", 2},
      {"paragraph\n    # not a heading", 1},
      {"paragraph\n#hashtag", 1},
      {"paragraph\n####### seven", 1},
      {"para\n---", 2},
      {"para\n* * *", 2},
      {"para\n- item", 1},
      {"```\ncode\n\n\nmore\n```\nafter", 1},
      {"```\ncode\n```\n\nafter", 2},
      {"para\n```js\ncode\n```", 2},
      {"~~~\n```\n~~~\ntext", 1},
      {"````\n```\n````x\n````  \n\nnext", 2},
      {"---\na: 1\n---\n", 0},
      {"---\na: 1\n---\nBody\n\nMore", 2},
      {"---\r\na: 1\r\n  ---  \r\nBody", 1},
      {"---\na: 1\n\nno close", 2},  // the opening line counts as content
      {"---x\nfoo", 1},
  };
  for (const auto& [text, blocks] : cases) {
    EXPECT_EQ(count_text_blocks(text), blocks) << text;
  }
}

// One named input for count_note_content. The name is printed when a case fails.
struct CountsCase {
  std::string_view name;
  std::string_view text;
  NoteContentCounts expected;  // `bytes` and `blocks` are not compared
};

// Only the fields a case names are non-zero.
NoteContentCounts counts(std::initializer_list<std::pair<std::uint64_t NoteContentCounts::*, std::uint64_t>> fields) {
  NoteContentCounts c;
  // Each pair holds a pointer to a member and a value. For example, {&C::lists, 1} sets c.lists to
  // 1 through c.*field.
  for (const auto& [field, value] : fields) c.*field = value;
  return c;
}

using C = NoteContentCounts;

TEST(NoteContentCounts, CountsListsQuotesMathCodeAndLinks) {
  // Lists: runs end at a blank or text line, and a marker needs a space or tab after it.
  // Frontmatter lists count. In a table, table_rows counts the header and body rows but not the
  // delimiter. The line right after the delimiter is skipped whole, and a line just before a bar
  // line is not scanned at all.
  const CountsCase cases[] = {
      {"three items, one list", "* a\n+ b\n- c", counts({{&C::lists, 1}, {&C::list_items, 3}})},
      {"blank line between items", "- a\n\n- b", counts({{&C::lists, 2}, {&C::list_items, 2}})},
      {"text line between items", "- a\ntext\n- b", counts({{&C::lists, 2}, {&C::list_items, 2}})},
      {"not items", "-a\n-\n1.\n12.x", {}},
      {"numbered and tab items", "12. x\n-\tx\n   3) y", counts({{&C::lists, 1}, {&C::list_items, 3}})},
      {"frontmatter lists count", "---\ntags:\n  - a\n  - b\n---\n", counts({{&C::lists, 1}, {&C::list_items, 2}})},
      {"quote run", "> a\n> b", counts({{&C::quotes, 1}})},
      {"quotes split by text", "> a\ntext\n> b", counts({{&C::quotes, 2}})},
      {"indented quote", "   > a\n    > b", counts({{&C::quotes, 1}})},
      {"fence indented four", "    ```\ncode", {}},
      {"fence indented three tabs", "\t\t\t```\n[[x]]", counts({{&C::code_blocks, 1}})},
      {"tilde fence not closed by backquotes", "~~~\n```\n[[a]]\n~~~\n[[b]]",
       counts({{&C::code_blocks, 1}, {&C::wikilinks, 1}})},
      {"four backquotes need four", "````\n```\n[[a]]\n````js\n[[b]]", counts({{&C::code_blocks, 1}, {&C::wikilinks, 1}})},
      {"three backquotes with a language close", "```\ncode\n```js\n[[b]]", counts({{&C::code_blocks, 1}, {&C::wikilinks, 1}})},
      {"mermaid", "```Mermaid graph TD\nA-->B\n```", counts({{&C::mermaid, 1}})},
      {"mermaidx is code", "```mermaidx\n```", counts({{&C::code_blocks, 1}})},
      {"unclosed code counts once", "```\n[[a]]", counts({{&C::code_blocks, 1}})},
      {"one-line display math", "$$x$$\n[[a]]", counts({{&C::block_math, 1}, {&C::wikilinks, 1}})},
      {"math block hides links", "$$\n[[a]]\n$$\n[[b]]", counts({{&C::block_math, 1}, {&C::wikilinks, 1}})},
      {"$$ab$ opens a block", "$$ab$\n[[a]]", counts({{&C::block_math, 1}})},
      {"$$$$ closes itself", "$$$$\n$x$", counts({{&C::block_math, 1}, {&C::inline_math, 1}})},
      {"inline math", "$x$ $y$", counts({{&C::inline_math, 2}})},
      {"dollar pairs skipped", "$x$$y$", counts({{&C::inline_math, 1}})},
      {"single dollar", "costs $5", {}},
      {"wikilinks", "[[a]] ![[b]] [[[c]] [[open", counts({{&C::wikilinks, 4}})},
      {"table of one body row", "| a | b |\n| --- | :-: |\n| 1 | 2 |", counts({{&C::tables, 1}, {&C::table_rows, 2}})},
      {"table of three body rows", "| a |\n|---|\n| 1 |\n| 2 |\n| 3 |\nafter [[x]]",
       counts({{&C::tables, 1}, {&C::table_rows, 4}, {&C::wikilinks, 1}})},
      {"delimiter without a bar", "| a |\n--- | ---\n- item", counts({{&C::lists, 1}, {&C::list_items, 1}})},
      {"line before a bar line is not scanned", "- [[a]] $x$\n| b", {}},
      {"line after the delimiter is passed over", "|a|\n|-|\n- [[x]]\n- y", counts({{&C::tables, 1}, {&C::table_rows, 2},
                                                                                     {&C::lists, 1}, {&C::list_items, 1}})},
  };
  for (const auto& c : cases) {
    // The expected records leave bytes and blocks at zero. Both are zeroed before the comparison
    // because the two tests above cover them.
    NoteContentCounts got = count_note_content(c.text);
    got.bytes = 0;
    got.blocks = 0;
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// The offset is the start of a line. Spaces may come before the bar. An empty line is not a row,
// and an offset equal to the size gives false.
TEST(IsTableRowLine, TestsTheLineAtAnOffset) {
  const std::string_view text = "a\n  | b\n\nc";
  EXPECT_FALSE(is_table_row_line(text, 0));
  EXPECT_TRUE(is_table_row_line(text, 2));
  EXPECT_FALSE(is_table_row_line(text, 8));
  EXPECT_FALSE(is_table_row_line(text, text.size()));
}

// Distinct non-zero values in bytes, tableRows and mermaid show that each field is written under
// its own camelCase key, in a fixed order.
TEST(NoteContentCounts, WritesItsTwelveKeysInOrder) {
  NoteContentCounts c;
  c.bytes = 1;
  c.mermaid = 12;
  c.table_rows = 4;
  EXPECT_EQ(json::write_compact(c),
            R"({"bytes":1,"blocks":0,"tables":0,"tableRows":4,"lists":0,"listItems":0,"codeBlocks":0,)"
            R"("blockMath":0,"inlineMath":0,"wikilinks":0,"quotes":0,"mermaid":12})");
}

}  // namespace
}  // namespace brelto::vault
