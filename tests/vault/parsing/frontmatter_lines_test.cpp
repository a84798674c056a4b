// Reading frontmatter lines without a YAML parser.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "vault/parsing/frontmatter_lines.hpp"

namespace brelto::vault {
namespace {

using Json = ::brelto::json::Value;

// Only a line with no leading space or tab has a key. The key ends at the first colon, and spaces
// before the colon are trimmed. Double and then single quotes are stripped, and an empty key is
// allowed.
TEST(FrontmatterLineKey, FindsTheKeyOfTopLevelLines) {
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"title: Hello", "title"},
      {"  sub: 1", std::nullopt},
      {"\tsub: 1", std::nullopt},
      {"\"my key\": v", "my key"},
      {"'a': 1", "a"},
      {"\"'both'\": 1", "both"},
      {"time: 10:30", "time"},
      {"no colon here", std::nullopt},
      {": value", ""},
      {"", std::nullopt},
      {" Tags : [a]", std::nullopt},
      {"Tags  : [a]", "Tags"},
  };
  for (const auto& [line, key] : cases) {
    EXPECT_EQ(frontmatter_line_key(line), key) << line;
  }
}

// Booleans match yes/true/no/false in any case. Quotes are removed before typing, so a quoted 42
// becomes the integer 42. Leading zeros and signs are read, while decimals and values past the
// int64 range stay text. Quote doubling and backslash escapes are not interpreted.
TEST(ParseFrontmatterScalar, TypesValueTexts) {
  const std::pair<std::string_view, Json> cases[] = {
      {"Yes", true},
      {"TRUE", true},
      {"\"no\"", false},
      {"False", false},
      {"007", 7},
      {"-5", -5},
      {"+12", 12},
      {"\"42\"", 42},
      {"3.14", "3.14"},
      {"12345678901234567890", "12345678901234567890"},
      {"9223372036854775807", 9223372036854775807LL},
      {"+-5", "+-5"},
      {"-", "-"},
      {"\"\"", ""},
      {"\"", "\""},
      {"'it''s'", "it''s"},
      {"\"a\\nb\"", "a\\nb"},
      {"[a, \"b c\", , 'd']", Json::array({"a", "b c", "d"})},
      {"[\"\"]", Json::array({""})},
      {"[a, b", "[a, b"},
      {"'[a, b]'", Json::array({"a", "b"})},
      {"[1, yes]", Json::array({"1", "yes"})},
      {"[]", Json::array()},
      {"Hello: world", "Hello: world"},
  };
  // In inline lists, items stay text, quoted empty items are kept and unquoted empty items are
  // dropped. A quoted list text is still split, and an unclosed bracket leaves the whole value as
  // text.
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse_frontmatter_scalar(text), expected) << text;
  }
}

// Drains the iterator until next() returns an empty optional.
std::vector<std::string> collect(InlineListItems items) {
  std::vector<std::string> out;
  while (auto item = items.next()) out.emplace_back(*item);
  return out;
}

// Both splitters split at every comma, even inside quotes, so a quoted "x, y" leaves its quote
// marks on the two halves. The scalar splitter turns '' into an empty item. The text splitter
// drops every empty item.
TEST(InlineListItems, SplitAtEveryCommaAndUnquote) {
  using Items = std::vector<std::string>;
  EXPECT_EQ(collect(inline_scalar_list_items(" a , '' ,, \"x, y\" ")), (Items{"a", "", "\"x", "y\""}));
  EXPECT_EQ(collect(inline_list_item_texts(" a , '' ,, \"x, y\" ")), (Items{"a", "\"x", "y\""}));
  EXPECT_EQ(collect(inline_list_item_texts("")), Items{});
}

// A block list is read only when its items are indented by exactly two spaces. Otherwise its key
// is left out, as is a key with no value and no items. A later line for the same key overwrites an
// earlier one, and CR is stripped from line ends.
TEST(ScanFrontmatterLines, ReadsTheFlatForm) {
  const struct {
    std::string_view name;
    std::string_view yaml;
    Json expected;  // the map as an object
  } cases[] = {
      {"values with colons and inline lists", "title: Hello: world\ntags: [a, b]",
       {{"title", "Hello: world"}, {"tags", {"a", "b"}}}},
      {"block list indented by two", "tags:\n  - a\n  - \"b\"\n  - 3\n  - [x, y]\n  - ",
       {{"tags", {"a", "b", 3, Json::array({"x", "y"}), ""}}}},
      {"block list at the start of the line", "tags:\n- a\nnext: 1", {{"next", 1}}},
      {"block list indented by four", "tags:\n    - a", Json::object()},
      {"nested mapping", "nested:\n  sub: 1", Json::object()},
      {"empty key without items", "a:\nb: 2", {{"b", 2}}},
      {"key written twice", "k: 1\nk: two", {{"k", "two"}}},
      {"CR LF lines", "a: 1\r\nb:\r\n  - x\r\n", {{"a", 1}, {"b", {"x"}}}},
      {"indented and keyless lines skipped", "  x: 1\nplain text\n\"q\": 'v'", {{"q", "v"}}},
  };
  for (const auto& c : cases) {
    const FrontmatterValueMap map = scan_frontmatter_lines(c.yaml);
    // Compared as maps: the scanner's map has no order of its own.
    const std::map<std::string, Json> as_map(map.begin(), map.end());
    EXPECT_EQ(as_map, (c.expected.get<std::map<std::string, Json>>())) << c.name;
  }
}

// Empty and quoted-empty items are dropped. An unmatched quote or bracket keeps the value as one
// item. Indented lines that are not items are skipped without ending the list, deeper items are
// still taken, and items may follow a first line with no colon.
TEST(ParseFrontmatterListValue, CollectsTheItemsOfOneKey) {
  using Lines = std::vector<std::string_view>;
  using Items = std::vector<std::string>;
  const std::pair<Lines, Items> cases[] = {
      {{"tags: [\"a\", b, '']"}, {"a", "b"}},
      {{"tags: one"}, {"one"}},
      {{"tags: []"}, {}},
      {{"tags:"}, {}},
      {{"tags: \"#x\""}, {"#x"}},
      {{"tags: \"\""}, {}},
      {{"tags: \""}, {"\""}},
      {{"tags: \"open"}, {"\"open"}},
      {{"tags: ["}, {"["}},
      {{"tags: [a, b"}, {"[a, b"}},
      {{"tags:", "  - x", "  - \"y\"", "  note", "  - z"}, {"x", "y", "z"}},
      {{"tags:", "- a", "  -", "  - ''", "  - q", "    - deep"}, {"a", "q", "deep"}},
      {{"no colon", "  - x"}, {"x"}},
  };
  for (const auto& [lines, items] : cases) {
    EXPECT_EQ(parse_frontmatter_list_value(lines), items) << lines.front();
  }
}

}  // namespace
}  // namespace brelto::vault
