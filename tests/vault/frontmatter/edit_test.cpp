/*
 * Tests edit_frontmatter_key and frontmatter_edit_line_key. The first sets or removes one key in a
 * note's leading --- block and returns the whole edited text or an error. The second reads the key
 * off one block line. Table-driven cases fix the exact output: how a key is matched, which
 * following lines count as its value, where new keys are appended, how values are written and how
 * line endings are kept. Passing nullopt or a null FrontmatterValue removes the key; any other
 * value replaces every matching line.
 */
#include "frontmatter/edit.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brelto::vault {
namespace {

struct EditCase {
  std::string name;
  std::string text;
  std::string key;
  std::optional<FrontmatterValue> value;  // none: remove
  std::string expected;
};

// Shorthand for a string value in the case tables.
FrontmatterValue text(std::string value) { return FrontmatterValue{std::move(value)}; }

TEST(FrontmatterEdit, SetsAndRemovesKeys) {
  // Lines indented by two spaces or a tab, and blank lines, go with a matched key. Lines at the
  // line start, or indented by one space, stay. Keys match without regard to ASCII case or
  // surrounding spaces but are written as given. A string that looks like a number is quoted, a
  // list becomes a flow sequence, and a multi-line string becomes a |- block.
  const std::vector<EditCase> cases = {
      {"new block", "# Note\n", "title", text("Hello"), "---\ntitle: Hello\n---\n# Note\n"},
      {"remove without block", "# Note\n", "title", std::nullopt, "# Note\n"},
      {"null removes", "---\na: 1\ntitle: x\n---\n", "title", FrontmatterValue{}, "---\na: 1\n---\n"},
      {"matched ignoring ASCII case, written as given", "---\ntitle: Old\n---\nBody", "Title", text("Hello"),
       "---\nTitle: Hello\n---\nBody"},
      {"indented list items go with the key", "---\ntags:\n  - x\n  - y\nb: 2\n---\n", "tags",
       FrontmatterValue{std::vector<std::string>{"a", "b"}}, "---\ntags: [\"a\", \"b\"]\nb: 2\n---\n"},
      {"items at the line start stay", "---\ntags:\n- x\n- y\n---\n", "tags",
       FrontmatterValue{std::vector<std::string>{"a", "b"}}, "---\ntags: [\"a\", \"b\"]\n- x\n- y\n---\n"},
      {"empty line goes with the removed value", "---\na: 1\nstatus: |\n  long\n\nb: 2\n---\n", "status", std::nullopt,
       "---\na: 1\nb: 2\n---\n"},
      {"tab-indented value lines go too", "---\nk: |\n\tx\nz: 1\n---\n", "k", text("v"), "---\nk: v\nz: 1\n---\n"},
      {"a single space ends the skip", "---\nk: v\n x\n---\n", "k", std::nullopt, "---\n x\n---\n"},
      {"absent key appended", "---\na: 1\n---\nBody", "b", 2.0, "---\na: 1\nb: 2\n---\nBody"},
      {"key present twice written twice", "---\nk: 1\nx: 0\nk: 2\n---\n", "k", 3.0, "---\nk: 3\nx: 0\nk: 3\n---\n"},
      {"every match removed", "---\nk: 1\nx: 0\n K : 2\n---\n", "k", std::nullopt, "---\nx: 0\n---\n"},
      {"CR LF kept between block lines", "---\r\na: 1\r\nb: 2\r\n---\r\nBody\r\n", "a", text("x"),
       "---\r\na: x\r\nb: 2\r\n---\r\nBody\r\n"},
      {"empty block", "---\n---\nBody", "a", text("x"), "---\na: x\n---\nBody"},
      {"all lines removed", "---\na: 1\n---\nBody", "a", std::nullopt, "---\n\n---\nBody"},
      {"quoted keys", "---\n'my key': 1\n\"other\" : 2\n---\n", "my key", text("v"),
       "---\n\"my key\": v\n\"other\" : 2\n---\n"},
      {"a quoted key needs its colon", "---\n'a' b: 1\n---\n", "a", text("v"), "---\n'a' b: 1\na: v\n---\n"},
      {"lines without a key stay", "---\n# comment\nplain\n: empty key\n---\n", "x", text("1"),
       "---\n# comment\nplain\n: empty key\nx: \"1\"\n---\n"},
      {"block scalar value", "---\na: 1\n---\n", "notes", text("one\ntwo"),
       "---\na: 1\nnotes: |-\n  one\n  two\n---\n"},
  };
  // A failed edit stops at that case and prints its error, since there is no text to compare.
  for (const auto& c : cases) {
    auto edited = edit_frontmatter_key(c.text, c.key, c.value);
    ASSERT_TRUE(edited.has_value()) << c.name << ": " << edited.error();
    EXPECT_EQ(*edited, c.expected) << c.name;
  }
}

TEST(FrontmatterEdit, NestedKeyReplacementKeepsFollowingLines) {
  // The nested `title:` is matched like any line, and the indented lines
  // after it count as its value.
  auto edited = edit_frontmatter_key("---\nmeta:\n  title: x\n  more: y\nb: 1\n---\n", "title", text("T"));
  ASSERT_TRUE(edited.has_value());
  // The new title line is unindented, and more: y is dropped as part of the replaced value.
  EXPECT_EQ(*edited, "---\nmeta:\ntitle: T\nb: 1\n---\n");
}

TEST(FrontmatterEdit, UnclosedBlockIsRefusedForSetAndRemove) {
  // Both a set and a removal are tried, so neither path can treat the unclosed block as body text.
  for (const auto& value : {std::optional<FrontmatterValue>(text("x")), std::optional<FrontmatterValue>()}) {
    auto edited = edit_frontmatter_key("---\na: 1\nno end\n", "a", value);
    ASSERT_FALSE(edited.has_value());
    EXPECT_EQ(edited.error(), "Malformed frontmatter: no closing ---");
  }
}

TEST(FrontmatterEdit, LineKeys) {
  struct Case {
    std::string line;
    std::optional<std::string> key;
  };
  // Keys are trimmed and may be single- or double-quoted, with spaces allowed before the colon. A
  // backslash inside single quotes stays. An unclosed quote, no colon, a blank line or an empty
  // key give no key. A list marker stays part of the key. Only the first colon splits, so a URL
  // value is left whole.
  const Case cases[] = {
      {"title: x", "title"}, {"  Title  : x", "Title"},  {"'a b': 1", "a b"},     {"\"q\"  :1", "q"},
      {"'a\\': 1", "a\\"},   {"'open: 1", std::nullopt}, {"plain", std::nullopt}, {"", std::nullopt},
      {"   ", std::nullopt}, {" : v", std::nullopt},     {"- item: x", "- item"}, {"url: http://x", "url"},
  };
  for (const auto& c : cases) {
    auto key = frontmatter_edit_line_key(c.line);
    EXPECT_EQ(key ? std::optional<std::string>(*key) : std::nullopt, c.key) << c.line;
  }
}

}  // namespace
}  // namespace brelto::vault
