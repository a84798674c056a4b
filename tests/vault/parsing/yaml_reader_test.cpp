// The YAML reader: core-schema resolution, document structure, the limits
// that keep hostile documents small, and the JSON form of its values.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vault/parsing/yaml_json.hpp"
#include "vault/parsing/yaml_reader.hpp"

namespace brelto::vault {

// How a failing expectation shows a value.
void PrintTo(const YamlValue& value, std::ostream* out) { *out << yaml_to_json(value).dump(); }

namespace {

using Kind = YamlValue::Kind;

// The value of `v: <scalar>`.
YamlValue scalar_of(std::string_view scalar) {
  // Wraps the scalar as the value of key "v". On a failed read it records the failure and returns
  // a null value, so the case still compares and reports.
  auto read = read_yaml_document("v: " + std::string(scalar));
  EXPECT_TRUE(read.has_value()) << scalar << ": " << read.error();
  if (!read) return {};
  const YamlValue* value = read->find("v");
  EXPECT_NE(value, nullptr) << scalar;
  return value == nullptr ? YamlValue() : *value;
}

// Only the lowercase, capitalised and all-caps spellings of null, true and false are special, so
// "nULL", "tRUE", "yes" and "on" stay text. "0o17" is 1*8+7 = 15 and "0x1F" is 16+15 = 31. A sign
// before a hex number makes text. An integer past the int64 range becomes a double, and an
// exponent past the double range becomes infinity. Underscores, a bare exponent and dates stay
// text.
TEST(YamlReader, ResolvesPlainScalarsByTheCoreSchema) {
  const struct {
    std::string_view scalar;
    YamlValue expected;
  } cases[] = {
      {"~", YamlValue()},
      {"null", YamlValue()},
      {"Null", YamlValue()},
      {"NULL", YamlValue()},
      {"", YamlValue()},
      {"nULL", YamlValue(std::string("nULL"))},
      {"true", YamlValue(true)},
      {"True", YamlValue(true)},
      {"TRUE", YamlValue(true)},
      {"False", YamlValue(false)},
      {"tRUE", YamlValue(std::string("tRUE"))},
      {"yes", YamlValue(std::string("yes"))},
      {"on", YamlValue(std::string("on"))},
      {"42", YamlValue(std::int64_t{42})},
      {"-17", YamlValue(std::int64_t{-17})},
      {"+5", YamlValue(std::int64_t{5})},
      {"007", YamlValue(std::int64_t{7})},
      {"0o17", YamlValue(std::int64_t{15})},
      {"0x1F", YamlValue(std::int64_t{31})},
      {"0x", YamlValue(std::string("0x"))},
      {"0x1G", YamlValue(std::string("0x1G"))},
      {"-0x10", YamlValue(std::string("-0x10"))},
      {"9223372036854775807", YamlValue(std::numeric_limits<std::int64_t>::max())},
      {"-9223372036854775808", YamlValue(std::numeric_limits<std::int64_t>::min())},
      {"9223372036854775808", YamlValue(9223372036854775808.0)},
      {"99999999999999999999", YamlValue(1e20)},
      {"1.5", YamlValue(1.5)},
      {"-.5", YamlValue(-0.5)},
      {"5.", YamlValue(5.0)},
      {"1e3", YamlValue(1000.0)},
      {"2.5E-2", YamlValue(0.025)},
      {"1e999", YamlValue(std::numeric_limits<double>::infinity())},
      {".inf", YamlValue(std::numeric_limits<double>::infinity())},
      {"-.Inf", YamlValue(-std::numeric_limits<double>::infinity())},
      {"1e", YamlValue(std::string("1e"))},
      {"1_000", YamlValue(std::string("1_000"))},
      {"2024-03-05", YamlValue(std::string("2024-03-05"))},
      {"hello world", YamlValue(std::string("hello world"))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scalar_of(c.scalar), c.expected) << c.scalar;
  }
  // NaN never equals itself, so the NaN forms are checked by kind and `std::isnan` instead of by
  // `YamlValue` equality. A signed NaN is not a core-schema float.
  for (const std::string_view nan : {".nan", ".NaN", ".NAN"}) {
    const YamlValue value = scalar_of(nan);
    ASSERT_EQ(value.kind(), Kind::floating) << nan;
    EXPECT_TRUE(std::isnan(value.as_float())) << nan;
  }
  EXPECT_EQ(scalar_of("-.nan").kind(), Kind::text);
}

// Quoting, the `!!str` tag, the bare `!` tag and a literal block all keep the text. The block
// keeps its final newline, and double-quoted escapes are decoded.
TEST(YamlReader, QuotedAndStrTaggedScalarsStayTexts) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\"42\"", "42"}, {"'true'", "true"}, {"\"~\"", "~"}, {"''", ""},
      {"!!str 12", "12"}, {"! 12", "12"}, {"|\n  7\n", "7\n"}, {"\"a\\tb\"", "a\tb"},
  };
  for (const auto& [scalar, text] : cases) {
    const YamlValue value = scalar_of(scalar);
    ASSERT_EQ(value.kind(), Kind::text) << scalar;
    EXPECT_EQ(value.as_text(), text) << scalar;
  }
  // Other tags are not interpreted: the scalar resolves as if untagged.
  EXPECT_EQ(scalar_of("!custom 12"), YamlValue(std::int64_t{12}));
}

// Mapping entries keep document order rather than sorted order. Keys are the written text even
// where the scalar would resolve to an integer or a boolean. Flow and block collections nest
// inside each other.
TEST(YamlReader, ReadsListsMappingsAndTheirKeys) {
  auto read = read_yaml_document("b: [1, two]\na:\n  - x\n  - {k: v}\n1: one\ntrue: yes\n");
  ASSERT_TRUE(read) << read.error();
  ASSERT_TRUE(read->is_mapping());
  const auto& entries = read->as_mapping();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].first, "b");
  EXPECT_EQ(entries[1].first, "a");
  EXPECT_EQ(entries[2].first, "1");  // scalar keys as written
  EXPECT_EQ(entries[3].first, "true");
  EXPECT_EQ(entries[0].second,
            YamlValue(YamlValue::List{YamlValue(std::int64_t{1}), YamlValue(std::string("two"))}));
  const auto& a = entries[1].second.as_list();
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[1], YamlValue(YamlValue::Mapping{{"k", YamlValue(std::string("v"))}}));
}

// The repeated key keeps its first position and takes its last value.
TEST(YamlReader, RepeatedKeyKeepsItsPlaceAndTakesTheLaterValue) {
  auto read = read_yaml_document("a: 1\nb: 2\na: 3\n");
  ASSERT_TRUE(read) << read.error();
  const YamlValue expected(YamlValue::Mapping{{"a", YamlValue(std::int64_t{3})}, {"b", YamlValue(std::int64_t{2})}});
  EXPECT_EQ(*read, expected);
}

// An empty stream, a comment-only stream, an explicit empty document with an end marker and a lone
// "~" all read as null.
TEST(YamlReader, EmptyStreamsAndNullDocumentsAreNull) {
  for (const std::string_view text : {"", "# only a comment\n", "---\n...\n", "~"}) {
    auto read = read_yaml_document(text);
    ASSERT_TRUE(read) << text << ": " << read.error();
    EXPECT_TRUE(read->is_null()) << text;
  }
}

// Each case must be refused. The final check only needs the error to carry a line and column
// position.
TEST(YamlReader, RefusesWhatIsNotOneDocumentOfTextKeys) {
  const std::string_view cases[] = {
      "title: Hello: world",  // a colon inside a plain value
      "tags: [a, b",          // unclosed bracket
      "a: 1\n---\nb: 2\n",    // two documents
      "? [a, b]\n: v\n",      // a list as a key
      "v: *nowhere\n",        // unknown alias
      "a: \"\xff\"\n",        // not UTF-8
  };
  for (const auto text : cases) {
    EXPECT_FALSE(read_yaml_document(text).has_value()) << text;
  }
  const auto error = read_yaml_document("a: b: c\n").error();
  EXPECT_NE(error.find("at line 1 column"), std::string::npos) << error;
}

// The alias yields a value equal to the anchored mapping. The anchored scalar used as a key
// becomes the key "name".
TEST(YamlReader, AliasesCopyTheirAnchoredNodes) {
  auto read = read_yaml_document("base: &b {x: 1}\ncopy: *b\nkey: &k name\n*k : 2\n");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read->find("copy"), *read->find("base"));
  ASSERT_NE(read->find("name"), nullptr);  // an aliased scalar key reads as its text
  EXPECT_EQ(*read->find("name"), YamlValue(std::int64_t{2}));
}

// Depth d gives d opening brackets then d closing ones, for example 2 gives "[[]]".
std::string nested_lists(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(YamlReader, LimitsNestingDepth) {
  // Exactly `kYamlMaxDepth` levels are accepted and one more is refused.
  EXPECT_TRUE(read_yaml_document(nested_lists(kYamlMaxDepth)).has_value());
  const auto too_deep = read_yaml_document(nested_lists(kYamlMaxDepth + 1));
  ASSERT_FALSE(too_deep.has_value());
  EXPECT_NE(too_deep.error().find("nesting deeper than 64"), std::string::npos) << too_deep.error();
  // Far deeper input fails the same way instead of exhausting the stack.
  EXPECT_FALSE(read_yaml_document(nested_lists(100'000)).has_value());
  // An alias cannot carry a deep node below the limit either.
  const std::string deep_anchor = "a: &d " + nested_lists(40) + "\nb: " + std::string(30, '[') + "*d" +
                                  std::string(30, ']') + "\n";
  // The anchor alone is 40 deep and the outer lists 30, each under the limit. Once expanded in
  // place they reach 70, so depth is counted after alias expansion.
  EXPECT_FALSE(read_yaml_document(deep_anchor).has_value());
}

// Nine aliases of the previous level per level: 9^levels nodes when expanded.
std::string alias_bomb(int levels) {
  // Level 0 is one list holding nine scalars, and each later level is a list of nine aliases of
  // the level before it.
  std::string text = "l0: &l0 [x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i <= levels; ++i) {
    const std::string previous = "*l" + std::to_string(i - 1);
    text += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [";
    for (int j = 0; j < 9; ++j) text += (j == 0 ? "" : ", ") + previous;
    text += "]\n";
  }
  return text;
}

TEST(YamlReader, LimitsAliasExpansion) {
  // Two levels copy 9 * 10 + 9 * 91 nodes: within the limit.
  auto small = read_yaml_document(alias_bomb(2));
  ASSERT_TRUE(small) << small.error();
  // "l2" holds nine entries, each a copy of "l1".
  EXPECT_EQ(small->find("l2")->as_list().size(), 9u);

  // Counting copies the same way, the third level adds 9 * 820 for a total of 8289, and the fourth
  // passes 10000. Nine levels are therefore refused long before full expansion.
  const auto bomb = read_yaml_document(alias_bomb(9));
  ASSERT_FALSE(bomb.has_value());
  EXPECT_NE(bomb.error().find("more than 10000 nodes"), std::string::npos) << bomb.error();
}

// Infinities and NaN become JSON null, since JSON has no such numbers. Integers, floats, booleans
// and text keep their kind. The dump lists object keys sorted, not in document order.
TEST(YamlJson, ConvertsValuesForTheFrontmatterReaders) {
  auto read = read_yaml_document("z: 1\na: [.inf, .nan, 2.5, -3, null, true, t]\nm: {b: 1, a: 2}\n");
  ASSERT_TRUE(read) << read.error();
  const json::Value converted = yaml_to_json(*read);
  EXPECT_EQ(converted.dump(), R"({"a":[null,null,2.5,-3,null,true,"t"],"m":{"a":2,"b":1},"z":1})");
}

}  // namespace
}  // namespace brelto::vault
