// Every value the renderer writes reads back through the YAML frontmatter
// reader as the same value, wherever in the block its key stands.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontmatter/edit.hpp"
#include "frontmatter/render.hpp"
#include "vault/parsing/frontmatter_reader.hpp"
#include "vault/parsing/yaml_value.hpp"

namespace brelto::vault {
namespace {

// What a frontmatter value must read back as.
YamlValue expected_value(const frontmatter::FrontmatterValue& value) {
  // Texts, booleans and lists map one to one onto the reader's value kinds; only numbers need a
  // choice, made below.
  if (const auto* text = std::get_if<std::string>(&value)) return YamlValue(*text);
  if (const auto* flag = std::get_if<bool>(&value)) return YamlValue(*flag);
  if (const auto* items = std::get_if<std::vector<std::string>>(&value)) {
    YamlValue::List list;
    // Each item becomes a text element, so items such as "]" or "a, b" must be written in a form
    // that still reads back as text.
    for (const auto& item : *items) list.emplace_back(item);
    return YamlValue(std::move(list));
  }
  // Only numbers reach std::get<double>: values() holds no null, the one kind left.
  const double number = std::get<double>(value);
  // The bounds are -2^63 and 2^63, the first inclusive because it fits in int64_t, the second
  // exclusive because it does not. E.g. 1e15 becomes the integer 1000000000000000, while
  // 9223372036854775807.0 is stored as 2^63, fails the upper bound and stays a float.
  if (number == std::trunc(number) && number >= -9223372036854775808.0 && number < 9223372036854775808.0) {
    // Whole numbers in the 64-bit range read back as integers; beyond it
    // as the same float.
    return YamlValue(static_cast<std::int64_t>(number));
  }
  // Fractions such as 2.5 and whole numbers outside the 64-bit range such as 1e20 must read back
  // as the identical double.
  return YamlValue(number);
}

// Builds every value the round trip checks: texts that look like other YAML kinds or start with
// YAML indicators, texts with edge white space, control or line-break characters, multi-line
// texts, doubles from tiny to huge magnitudes, both booleans and three lists.
std::vector<frontmatter::FrontmatterValue> values() {
  std::vector<frontmatter::FrontmatterValue> all;
  for (std::string text : {
           "Hello world",
           "https://example.com/a?b#c",
           "09:30",
           "issue #4",
           R"(say "hi": now)",
           "true",
           "True",
           "FALSE",
           "null",
           "Null",
           "~",
           "",
           "[not a list",
           "{x",
           "]x",
           "}x",
           ",x",
           "007",
           "42",
           "-1.5",
           "1e3",
           ".5",
           "NaN",
           ".inf",
           "-.Inf",
           ".nan",
           "0x10",
           "0o17",
           "0b101",
           "+12",
           "yes",
           "no",
           "on",
           "- item",
           "-",
           "-x",
           "? q",
           "?x",
           ":x",
           "*alias",
           "&anchor",
           "!tag",
           "!!str",
           "|pipe",
           ">fold",
           "'single",
           "\"double",
           "%pct",
           "@at",
           "`tick",
           "  lead",
           "trail ",
           "\ttab",
           "mid\ttab",
           "it's",
           R"(a\b)",
           R"(back\slash: "q")",
           "bell\x07",
           "nul\0byte",
           "cr\ronly",
           "nel\xC2\x85",
           "ls\xE2\x80\xA8",
           "bom\xEF\xBB\xBF",
           "caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80",
           "a\nb",
           "a\nb\n",
           "a\nb\n\n",
           "\n",
           "\n\nx",
           "  indented\nnext",
           "\ttab\nnext",
           "   \n  x",
           "---\n...\n# hash",
           "a\r\nb",
           "x\ny\x01",
           "k: v\n- item",
           "a\n  ",
           "a\nb\t",
           "a \nb",
           // White_Space beyond blanks at an edge: the reader trims it off
           // a plain or block scalar.
           "x\xE2\x80\x80",
           "\xE3\x80\x80lead",
           "nbsp\xC2\xA0",
           "# Bod\n\xE2\x80\x80",
           "a\n\xC2\xA0",
       }) {
    all.emplace_back(text);
  }
  // 0.0, 3.0 and 1e15 fall inside the integer range of expected_value, while 1e19, 1e20 and
  // 0x1p100 lie beyond 2^63 and must come back as the same float.
  for (double number : {0.0, 3.0, -3.0, 2.5, 0.1, 1e-7, 5e-324, 123456.789, -0.25, 1e15, 1e20, -1e20,
                        9223372036854775807.0, 1.7976931348623157e308, 1e21, -1e21, 18446744073709551616.0,
                        -18446744073709551616.0, 1.5, 1e300, -1e300, 0x1p100, 1e19, 4.9406564584124654e-324}) {
    all.emplace_back(number);
  }
  all.emplace_back(true);
  all.emplace_back(false);
  // Lists: empty, plain, and one whose items need quoting or escapes inside a flow list (a quote,
  // a line feed, a backslash, an empty item, a hash, a comma and a bracket).
  all.emplace_back(std::vector<std::string>{});
  all.emplace_back(std::vector<std::string>{"a", "b"});
  all.emplace_back(std::vector<std::string>{R"(say "x")", "line\nbreak", R"(back\slash)", "", "#", "a, b", "]"});
  return all;
}

// Failure messages show the rendered form, which is what a broken round trip gets wrong.
std::string describe(const frontmatter::FrontmatterValue& value) { return frontmatter::render_frontmatter_value(value); }

TEST(FrontmatterRenderRoundTrip, ValuesReadBackUnchanged) {
  // Values go through the whole edit path rather than the renderer alone, so the key line, its
  // place in the block and the line ends all take part.
  for (const frontmatter::FrontmatterValue& value : values()) {
    // As the only key, between two others, and appended to a CR LF block.
    const std::string notes[] = {
        frontmatter::edit_frontmatter_key("# Body\n", "k", value).value(),
        frontmatter::edit_frontmatter_key("---\na: 1\nk: old\nz: end\n---\nBody", "k", value).value(),
        frontmatter::edit_frontmatter_key("---\r\na: 1\r\n---\r\nBody\r\n", "k", value).value(),
    };
    // Each of the three notes must parse as frontmatter and hold k; a missing data means the
    // written block failed to read at all.
    for (const std::string& note : notes) {
      const NoteFrontmatter read = read_note_frontmatter(note);
      ASSERT_TRUE(read.data.has_value()) << "rendered " << describe(value) << "\nnote:\n" << note;
      const YamlValue* found = read.data->find("k");
      ASSERT_NE(found, nullptr) << note;
      // The expected value carries the kind too: the text "42" must read back as a text, not as
      // the number 42.
      EXPECT_EQ(*found, expected_value(value)) << "rendered " << describe(value) << "\nnote:\n" << note;
    }
  }
}

// NaN and the infinities are kept out of values() and expected_value; here the read-back must be a
// float, and NaN is checked with isnan because NaN never equals itself.
TEST(FrontmatterRenderRoundTrip, SpecialFloatsKeepTheirKind) {
  for (double number : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()}) {
    // An empty note gets a new block holding just k.
    const NoteFrontmatter read = read_note_frontmatter(frontmatter::edit_frontmatter_key("", "k", number).value());
    ASSERT_TRUE(read.data.has_value());
    const YamlValue* found = read.data->find("k");
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->kind(), YamlValue::Kind::floating) << number;
    if (std::isnan(number)) {
      EXPECT_TRUE(std::isnan(found->as_float()));
    } else {
      EXPECT_EQ(found->as_float(), number);
    }
  }
}

// Keys that would read as a boolean, a number, null, a nested mapping, a comment or a sequence
// item, plus keys with quotes, a backslash, a tab or non-ASCII bytes, must each come back with
// their exact spelling.
TEST(FrontmatterRenderRoundTrip, KeysReadBackUnchanged) {
  for (std::string key : {"title", "_favorite_index", "two words", "caf\xC3\xA9", "true", "123", "null", "~", "a: b",
                          "#hash", "- dash", R"(say "x")", R"(back\slash)", "x\ty"}) {
    const std::string note = frontmatter::edit_frontmatter_key("", key, frontmatter::FrontmatterValue{std::string("v")}).value();
    const NoteFrontmatter read = read_note_frontmatter(note);
    ASSERT_TRUE(read.data.has_value()) << note;
    ASSERT_TRUE(read.data->is_mapping()) << note;
    // A size of one shows the key neither split into several entries nor changed the block into
    // something other than a one-entry mapping.
    ASSERT_EQ(read.data->as_mapping().size(), 1u) << note;
    EXPECT_EQ(read.data->as_mapping().front().first, key) << note;
  }
}

}  // namespace
}  // namespace brelto::vault
