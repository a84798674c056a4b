// Malformed text: every syntax message with its position, in whole-document
// parses, in record reads, in skipped values; nesting limits.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/record.hpp"
#include "json/value.hpp"
#include "json_test_types.hpp"

namespace brelto::json::testing {
namespace {

// One table row: the input and the exact string the helper returns for it, either "ok" or the
// whole message with its line and column, so success and each failure are checked by the same
// comparison.
struct SyntaxCase {
  std::string_view text;
  std::string_view expected;
};

// Parses the whole text as a Value and folds the outcome into one string: "ok" on success,
// otherwise the error text, which carries the position.
std::string parse_error(std::string_view text) {
  auto value = parse(text);
  return value ? std::string("ok") : value.error();
}

// Builds depth opening brackets, then as many closing ones; depth 3 gives "[[[]]]". The n-th
// opening bracket sits at column n, which is why a refused 129th bracket is reported at column
// 129.
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Columns count bytes. An offending byte is reported at its 1-based place, while input that ends
// too soon reports the number of bytes read, so "" gives column 0 and "   " gives column 3; in
// "[1,,2]" the second comma is byte 4.
TEST(JsonSyntax, ParseErrorsWithPositions) {
  for (const auto& c : std::initializer_list<SyntaxCase>{
           {"", "EOF while parsing a value at line 1 column 0"},
           {"   ", "EOF while parsing a value at line 1 column 3"},
           {"[", "EOF while parsing a list at line 1 column 1"},
           {"[1", "EOF while parsing a list at line 1 column 2"},
           {"[1,", "EOF while parsing a value at line 1 column 3"},
           {"{", "EOF while parsing an object at line 1 column 1"},
           {R"({"a")", "EOF while parsing an object at line 1 column 4"},
           {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
           {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
           {R"("abc)", "EOF while parsing a string at line 1 column 4"},
           {R"("ab\)", "EOF while parsing a string at line 1 column 4"},
           {"x", "expected value at line 1 column 1"},
           {"]", "expected value at line 1 column 1"},
           {"[1,,2]", "expected value at line 1 column 4"},
           {R"({"a" 1})", "expected `:` at line 1 column 6"},
           {"[1 2]", "expected `,` or `]` at line 1 column 4"},
           {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
           {"{1:2}", "key must be a string at line 1 column 2"},
           {R"({"a":1,2})", "key must be a string at line 1 column 8"},
           {"[1,]", "trailing comma at line 1 column 4"},
           {R"({"a":1,})", "trailing comma at line 1 column 8"},
           {"1 2", "trailing characters at line 1 column 3"},
           {"{}}", "trailing characters at line 1 column 3"},
           {"tru", "EOF while parsing a value at line 1 column 3"},
           {"trux", "expected ident at line 1 column 4"},
           {"nulL", "expected ident at line 1 column 4"},
           {"01", "invalid number at line 1 column 2"},
           {"-", "EOF while parsing a value at line 1 column 1"},
           {"-x", "invalid number at line 1 column 2"},
           {"1.", "EOF while parsing a value at line 1 column 2"},
           {"1.x", "invalid number at line 1 column 3"},
           {"1e", "EOF while parsing a value at line 1 column 2"},
           {"1e+x", "invalid number at line 1 column 4"},
           {"+1", "expected value at line 1 column 1"},
           {"1e400", "number out of range at line 1 column 5"},
           {"-1e400", "number out of range at line 1 column 6"},
           {"1e99999999999", "number out of range at line 1 column 12"},
           {R"("\x")", "invalid escape at line 1 column 3"},
           {R"("\u12G4")", "invalid escape at line 1 column 6"},
           {R"("\u12")", "EOF while parsing a string at line 1 column 6"},
           {"\"a\x01z\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
           {"\"tab\there\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 5"},
           {R"("\uDC00")", "lone leading surrogate in hex escape at line 1 column 7"},
           {R"("\uD800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
           {R"("\uD800")", "unexpected end of hex escape at line 1 column 8"},
           {R"("\uD800\n")", "unexpected end of hex escape at line 1 column 9"},
           // Malformed UTF-8 is reported after the string that holds it.
           {"\"a\xff\"", "invalid unicode code point at line 1 column 4"},
           {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 4"},
           {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 5"},
           {"\"\xe2\x82\"", "invalid unicode code point at line 1 column 4"},
           {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
           // Lines count newlines; the column restarts after each one.
           {"{\n  \"a\": 1,\n  \"b\" 2\n}", "expected `:` at line 3 column 7"},
           {"[\n1,\n]", "trailing comma at line 3 column 1"},
           {"\n\n", "EOF while parsing a value at line 3 column 0"},
           {"[1,\n  2,\n  x]", "expected value at line 3 column 3"},
       }) {
    // Every row shares one check, so the trace names the input of a failing row.
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(parse_error(c.text), c.expected);
  }
}

TEST(JsonSyntax, ParseBuildsNumbersStringsAndKeyOrder) {
  const auto value =
      parse(R"( {"z": [18446744073709551615, -9223372036854775808, 18446744073709551616, -0, 1.5e2, 0e99999999999, 1e-400],)"
            R"( "a": "\u00e9\ud83d\ude00\/\b\f\n\r\t\"\\", "m": {"k": 1, "k": 2}, "e": [], "o": {}, "b": [true, false, null]} )");
  ASSERT_TRUE(value) << value.error();
  const Value& numbers = (*value)["z"];
  EXPECT_TRUE(numbers[0].is_number_unsigned());
  EXPECT_EQ(numbers[0].get<std::uint64_t>(), UINT64_MAX);
  EXPECT_TRUE(numbers[1].is_number_integer() && !numbers[1].is_number_unsigned());
  EXPECT_EQ(numbers[1].get<std::int64_t>(), INT64_MIN);
  EXPECT_TRUE(numbers[2].is_number_float());
  EXPECT_EQ(numbers[2].get<double>(), 18446744073709551616.0);
  EXPECT_TRUE(numbers[3].is_number_float());
  EXPECT_TRUE(std::signbit(numbers[3].get<double>()));
  EXPECT_EQ(numbers[4].get<double>(), 150.0);
  EXPECT_EQ(numbers[5].get<double>(), 0.0);
  EXPECT_EQ(numbers[6].get<double>(), 0.0);
  EXPECT_EQ((*value)["a"].get<std::string>(), "\xc3\xa9\xf0\x9f\x98\x80/\b\f\n\r\t\"\\");
  // Writing back keeps the document's key order (z before a), keeps one "k" holding its later
  // value, prints 2^64 as 1.8446744073709552e19 and -0 as -0.0, and leaves the decoded slash
  // unescaped.
  EXPECT_EQ(write_compact(*value),
            R"({"z":[18446744073709551615,-9223372036854775808,1.8446744073709552e19,-0.0,150.0,0.0,0.0],)"
            "\"a\":\"\xc3\xa9\xf0\x9f\x98\x80/\\b\\f\\n\\r\\t\\\"\\\\\",\"m\":{\"k\":2},\"e\":[],\"o\":{},\"b\":[true,false,null]}");
}

// Builds keys k0 to k39, then repeats k3 and k39 with new values. A repeat replaces the value
// without adding a member: the object keeps 40 members, with k0 first and k39 last.
TEST(JsonSyntax, LargeObjectsKeepFirstPlaceOfRepeatedKeys) {
  std::string text = "{";
  for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += R"("k3":"again","k39":"last"})";
  const auto value = parse(text);
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(value->size(), 40u);
  EXPECT_EQ(value->begin().key(), "k0");
  EXPECT_EQ((*value)["k3"], "again");
  EXPECT_EQ(std::prev(value->end()).key(), "k39");
  EXPECT_EQ((*value)["k39"], "last");
}

// Reading straight into WindowFrame reports these faults with the same messages and columns that
// parse gives for the same kinds of fault. "[1 2]", where a record is expected, still reports the
// syntax fault; in the last row the stray x after the space is byte 36.
TEST(JsonSyntax, RecordReadsReportSyntaxLikeParse) {
  for (const auto& c : std::initializer_list<SyntaxCase>{
           {R"({"x":1,"y":2,})", "trailing comma at line 1 column 14"},
           {R"({"x" 1})", "expected `:` at line 1 column 6"},
           {R"({"x":1 "y":2})", "expected `,` or `}` at line 1 column 8"},
           {R"({x:1})", "key must be a string at line 1 column 2"},
           {"[1 2]", "expected `,` or `]` at line 1 column 4"},
           {"[1,,", "expected value at line 1 column 4"},
           {R"({"x":01})", "invalid number at line 1 column 7"},
           {R"({"x":)", "EOF while parsing a value at line 1 column 5"},
           {R"({"x":1)", "EOF while parsing an object at line 1 column 6"},
           {R"({"x\q":1})", "invalid escape at line 1 column 5"},
           {R"({"x":1,"y":2,"width":3,"height":4} x)", "trailing characters at line 1 column 36"},
           {"", "EOF while parsing a value at line 1 column 0"},
       }) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(text_error<WindowFrame>(c.text), c.expected);
  }
}

// The value of an unknown key is checked, not built; its rules are a little
// looser than a read's (no range check, \u escapes unpaired allowed).
TEST(JsonSyntax, SkippedValuesMustBeWellFormed) {
  // Single's only key is "a", so "z" is unknown and its value goes through the skipper. The
  // skipper words some faults differently from parse: "[1,]" gives "expected value" at the closing
  // bracket, column 9, not "trailing comma", and "1." followed by a comma is an invalid number at
  // that comma, column 8. The first row hides "}" and an escaped quote inside a string, which must
  // not end the skipped value.
  for (const auto& c : std::initializer_list<SyntaxCase>{
           {R"({"z":{"a":[1,2,{"b":[true,false,null,"x\"}"]}],"c":-1.5e3},"a":7})", "ok"},
           {R"({"z":1e400,"a":1})", "ok"},
           {R"({"z":"\uDC00","a":1})", "ok"},
           {R"({"z":[1,],"a":1})", "expected value at line 1 column 9"},
           {R"({"z":{"q":1,},"a":1})", "key must be a string at line 1 column 13"},
           {R"({"z":[1 2],"a":1})", "expected `,` or `]` at line 1 column 9"},
           {R"({"z":{"q":1]})", "expected `,` or `}` at line 1 column 12"},
           {R"({"z":{"q" 1}})", "expected `:` at line 1 column 11"},
           {R"({"z":"\q","a":1})", "invalid escape at line 1 column 8"},
           {R"({"z":-,"a":1})", "invalid number at line 1 column 7"},
           {R"({"z":1.,"a":1})", "invalid number at line 1 column 8"},
           {R"({"z":trux})", "expected ident at line 1 column 9"},
           {R"({"z":[)", "EOF while parsing a list at line 1 column 6"},
           {R"({"z":{"q")", "EOF while parsing an object at line 1 column 9"},
           {R"({"z":"ab)", "EOF while parsing a string at line 1 column 8"},
           {"{\"z\":\"\xff\",\"a\":1}", "invalid unicode code point at line 1 column 8"},
       }) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(text_error<Single>(c.text), c.expected);
  }
}

// Nesting deeper than 128 arrays and objects is refused at the bracket that
// goes too deep, whether the value is parsed, read into records or skipped.
TEST(JsonSyntax, NestingLimit) {
  // Each {"children":[ piece is 13 bytes and opens two levels, so 65 pieces reach 130. The 65th
  // piece's brace is the 129th level: the 64 pieces before it give 128 levels and put it at column
  // 64*13+1 = 833. The text also has Tree's shape, so the record read fails on depth and not on
  // shape.
  const std::string deep_object = [] {
    std::string text;
    for (int i = 0; i < 65; ++i) text += R"({"children":[)";
    for (int i = 0; i < 65; ++i) text += "]}";
    return text;
  }();
  // Each row carries its result, computed as the list is built; the loop only compares.
  struct Case {
    std::string name;
    std::string error;
    std::string_view expected;
  };
  // The prefix is 5 bytes and opens one level itself, so 127 skipped arrays reach 128 and pass,
  // while 128 fail at the 128th bracket, column 5+128 = 133. The Reply prefix is 25 bytes, giving
  // column 25+128 = 153 for its 128th bracket.
  const std::string skip_prefix = R"({"z":)";
  // A million unclosed brackets still fail at column 129 or 133, where the limit is reached. A
  // million braces under the skipper fail at column 7 on the second brace, which stands where a
  // key should be, before depth counts.
  for (const auto& c : std::initializer_list<Case>{
           {"parse 128", parse_error(nested_arrays(128)), "ok"},
           {"parse 129", parse_error(nested_arrays(129)), "recursion limit exceeded at line 1 column 129"},
           {"parse objects", parse_error(deep_object), "recursion limit exceeded at line 1 column 833"},
           {"record 128", text_error<Tree>(nested_arrays(128)), "ok"},
           {"record 129", text_error<Tree>(nested_arrays(129)), "recursion limit exceeded at line 1 column 129"},
           {"record objects", text_error<Tree>(deep_object), "recursion limit exceeded at line 1 column 833"},
           {"skip 127 in a record", text_error<Single>(skip_prefix + nested_arrays(127) + R"(,"a":1})"), "ok"},
           {"skip 128 in a record", text_error<Single>(skip_prefix + nested_arrays(128) + R"(,"a":1})"),
            "recursion limit exceeded at line 1 column 133"},
           {"value member 127", text_error<Reply>(R"({"command":"c","payload":)" + nested_arrays(127) + "}"), "ok"},
           {"value member 128", text_error<Reply>(R"({"command":"c","payload":)" + nested_arrays(128) + "}"),
            "recursion limit exceeded at line 1 column 153"},
           {"hostile parse", parse_error(std::string(1'000'000, '[')), "recursion limit exceeded at line 1 column 129"},
           {"hostile record", text_error<Tree>(std::string(1'000'000, '[')), "recursion limit exceeded at line 1 column 129"},
           {"hostile skip", text_error<Single>(skip_prefix + std::string(1'000'000, '{')),
            "key must be a string at line 1 column 7"},
           {"hostile skip of lists", text_error<Single>(skip_prefix + std::string(1'000'000, '[')),
            "recursion limit exceeded at line 1 column 133"},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error, c.expected);
  }
}

// Value::array() plus 300 wrappings gives 301 levels. from_value refuses this Value with the same
// message but no position, as there is no text to point into.
TEST(JsonSyntax, NestingLimitForValuesBuiltInCode) {
  Value deep = Value::array();
  for (int i = 0; i < 300; ++i) deep = Value::array({deep});
  EXPECT_EQ(from_value<Tree>(deep).error(), "recursion limit exceeded");
}

}  // namespace
}  // namespace brelto::json::testing
