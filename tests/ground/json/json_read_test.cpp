// Reading records: what each form accepts and the exact text of each error.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "json/record.hpp"
#include "json_test_types.hpp"

namespace brelto::json::testing {
namespace {

// Each row names a runner that turns one read of its text into "ok" or that read's error message.
struct ErrorCase {
  std::string (*run)(std::string_view);
  std::string_view text;
  std::string_view expected;  // "ok" when the read succeeds
};

// SCOPED_TRACE adds the input text to any failure, so a failing row is named while the loop goes
// on to the rest.
void expect_errors(std::initializer_list<ErrorCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(c.run(c.text), c.expected);
  }
}

TEST(JsonRead, ReadsBothFormsOfARecord) {
  const WindowFrame frame{10, -20, 800, 600};
  // Every spelling must read to the same frame: any key order, white space including \r\n, unknown
  // keys holding nested values, the array form and an escaped key.
  for (std::string_view text : {
           R"({"x":10,"y":-20,"width":800,"height":600})",
           R"({"height":600,"width":800,"y":-20,"x":10})",
           " \n\t{ \"x\" : 10 ,\r\n \"y\":-20, \"width\":800,\"height\":600 } \n",
           R"({"x":10,"extra":{"deep":[1,{"a":null}],"s":"}"},"y":-20,"width":800,"height":600,"more":[]})",
           R"([10,-20,800,600])",
           R"({"\u0078":10,"y":-20,"width":800,"height":600})",
       }) {
    SCOPED_TRACE(std::string(text));
    auto read_back = read<WindowFrame>(text);
    ASSERT_TRUE(read_back) << read_back.error();
    EXPECT_EQ(*read_back, frame);
  }
}

TEST(JsonRead, ReadsNestedRecordsListsMapsAndEnums) {
  // One record mixes every container: the frame in array form, a list of records with a null
  // optional, an ordered map with a repeated key, a sorted map, and a list of enums in both of
  // their forms.
  const auto vault = read<Vault>(R"({
    "path": "/home/ana/notes",
    "frame": [0, 0, 1280, 720],
    "notes": [{"title": "todo", "tag": null}, {"title": "ideas", "tag": "work"}],
    "counts": {"b": 1, "a": 2, "b": 3},
    "flags": {"z": true, "a": false},
    "themes": ["dark", {"light": null}]
  })");
  ASSERT_TRUE(vault) << vault.error();
  EXPECT_EQ(vault->path, "/home/ana/notes");
  EXPECT_EQ(vault->frame, (WindowFrame{0, 0, 1280, 720}));
  EXPECT_EQ(vault->notes, (std::vector<Note>{{"todo", std::nullopt}, {"ideas", "work"}}));
  // A repeated map key keeps its first place and takes the later value.
  EXPECT_EQ(vault->counts, (OrderedMap<std::uint32_t>{{"b", 3}, {"a", 2}}));
  // std::map sorts by key, so "z", given first, comes out after "a".
  EXPECT_EQ(vault->flags, (std::map<std::string, bool>{{"a", false}, {"z", true}}));
  // An enum variant reads from a plain string or from a one-key map whose value is null.
  EXPECT_EQ(vault->themes, (std::vector<Theme>{Theme::Dark, Theme::Light}));
}

TEST(JsonRead, OptionalAndDefaultedFields) {
  struct Case {
    std::string_view text;
    Entry entry;
  };
  // In object form, a missing size and an explicit null both give nullopt. In array form, the
  // optional must still be present, as null.
  for (const auto& c : {Case{R"({"id":"a"})", {"a", std::nullopt}}, Case{R"({"id":"a","size":null})", {"a", std::nullopt}},
                        Case{R"({"id":"a","size":7})", {"a", 7}}, Case{R"(["a",null])", {"a", std::nullopt}},
                        Case{R"(["a",7])", {"a", 7}}}) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(read<Entry>(c.text).value(), c.entry);
    // The same text also goes through parse and from_value, so the Value path must agree with the
    // text reader.
    EXPECT_EQ(from_value<Entry>(parse(c.text).value()).value(), c.entry);
  }

  struct PrefsCase {
    std::string_view text;
    Prefs prefs;
  };
  // Absent later fields of Prefs take defaults, here true and 100. The array form may stop early
  // and leave its trailing fields defaulted, unlike Entry, whose one-element array is refused
  // below.
  for (const auto& c : {PrefsCase{R"({"theme":"dark"})", {"dark", true, 100}},
                        PrefsCase{R"({"zoom":150,"theme":"dark"})", {"dark", true, 150}},
                        PrefsCase{R"(["dark"])", {"dark", true, 100}}, PrefsCase{R"(["dark",false])", {"dark", false, 100}},
                        PrefsCase{R"(["dark",false,90])", {"dark", false, 90}}}) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(read<Prefs>(c.text).value(), c.prefs);
    EXPECT_EQ(from_value<Prefs>(parse(c.text).value()).value(), c.prefs);
  }
}

TEST(JsonRead, PassThroughValueKeepsKeyOrder) {
  const auto reply = read<Reply>(R"({"command":"open","payload":{"z":[1,-2,2.5],"a":{"k":"v"},"m":null}})");
  ASSERT_TRUE(reply) << reply.error();
  // dump keeps the keys z, a, m in the order written rather than sorting them, and -2 and 2.5 come
  // back unchanged.
  EXPECT_EQ(reply->payload.dump(), R"({"z":[1,-2,2.5],"a":{"k":"v"},"m":null})");
  // An optional field absent from the text stays empty.
  EXPECT_FALSE(reply->error.has_value());
}

TEST(JsonRead, EveryScalarType) {
  constexpr std::string_view text =
      R"({"flag":true,"i8":-128,"u16":65535,"i64":-9223372036854775808,"u64":18446744073709551615,)"
      R"("f32":0.5,"f64":7,"text":"caf\u00e9 \ud83d\ude00","unit":null})";
  const Scalars expected{true, -128, 65535, INT64_MIN, UINT64_MAX, 0.5f, 7.0, "caf\xc3\xa9 \xf0\x9f\x98\x80", {}};
  EXPECT_EQ(read<Scalars>(text).value(), expected);
  EXPECT_EQ(from_value<Scalars>(parse(text).value()).value(), expected);
}

// Positions follow one rule. A scalar's error sits on its last character, so "x" in {"a":"x"} ends
// at column 8. A container's error sits just before its opening bracket, on the colon or on any
// white space after it, so {"a": {}} gives column 6.
TEST(JsonRead, RecordErrorsInTextCarryTheirPosition) {
  // A missing field is reported at the closing brace, once every key has been seen, and keys match
  // case-sensitively, so "A" does not satisfy a. In array form, a short list fails at its `]`,
  // column 5 in [1,2]. A fifth value is "trailing characters" at that value, column 10, and
  // [1,2,3,4,] is a trailing comma at the `]`.
  expect_errors({
      {text_error<Settings>, "5", "invalid type: integer `5`, expected struct Settings at line 1 column 1"},
      {text_error<Settings>, R"("dark")", "invalid type: string \"dark\", expected struct Settings at line 1 column 6"},
      {text_error<Single>, R"({"a":"x"})", "invalid type: string \"x\", expected u32 at line 1 column 8"},
      {text_error<Single>, R"({"a":"5"})", "invalid type: string \"5\", expected u32 at line 1 column 8"},
      {text_error<Single>, R"({"a":5.0})", "invalid type: floating point `5.0`, expected u32 at line 1 column 8"},
      {text_error<Single>, R"({"a":[1]})", "invalid type: sequence, expected u32 at line 1 column 5"},
      {text_error<Single>, R"({"a": {}})", "invalid type: map, expected u32 at line 1 column 6"},
      {text_error<Single>, R"({"a":null})", "invalid type: unit value, expected u32 at line 1 column 9"},
      // Missing: just after the record's closing brace.
      {text_error<Single>, "{}", "missing field `a` at line 1 column 2"},
      {text_error<Single>, R"({"A":1})", "missing field `a` at line 1 column 7"},
      {text_error<Entry>, R"({"size":1})", "missing field `id` at line 1 column 10"},
      // Duplicate: just after the repeated key (and the white space after it).
      {text_error<Single>, R"({"a":1,"a":2})", "duplicate field `a` at line 1 column 10"},
      {text_error<Single>, R"({"a":1,"a" :2})", "duplicate field `a` at line 1 column 11"},
      {text_error<Entry>, R"({"id":"x","size":null,"size":3})", "duplicate field `size` at line 1 column 28"},
      // Errors inside nested values keep the innermost position.
      {text_error<Vault>, R"({"path":"p","frame":{"x":1,"y":2,"width":-1,"height":2},"notes":[]})",
       "invalid value: integer `-1`, expected u32 at line 1 column 43"},
      {text_error<Vault>, R"({"path":"p","frame":{"x":1},"notes":[]})", "missing field `y` at line 1 column 27"},
      {text_error<Vault>, R"({"path":"p","frame":true})",
       "invalid type: boolean `true`, expected struct WindowFrame at line 1 column 24"},
      {text_error<Vault>, R"({"path":"p","frame":[1,2,3,4],"notes":[{"title":"a"},{"tag":"b"}]})",
       "missing field `title` at line 1 column 64"},
      {text_error<Vault>, R"({"path":"p","frame":[1,2,3,4],"notes":{}})",
       "invalid type: map, expected a sequence at line 1 column 38"},
      {text_error<Vault>, R"({"path":"p","frame":[1,2,3,4],"notes":[],"counts":[]})",
       "invalid type: sequence, expected a map at line 1 column 50"},
      {text_error<Entry>, R"({"id":"x","size":"big"})", "invalid type: string \"big\", expected u32 at line 1 column 22"},
      {text_error<Settings>, R"({"monitors":[{"name":"m","space":"flat","scale":null}]})",
       "unknown variant `flat`, expected `physical` or `logical` at line 1 column 39"},
      {text_error<Settings>, "{\n  \"font\": \"mono\",\n  \"theme\": 3\n}",
       "expected value at line 3 column 12"},
      // Array form: too short after its `]`, too long at the first extra value.
      {text_error<WindowFrame>, "[1,2]", "invalid length 2, expected struct WindowFrame with 4 elements at line 1 column 5"},
      {text_error<WindowFrame>, "[1,2,3,4]", "ok"},
      {text_error<WindowFrame>, "[1,2,3,4,5]", "trailing characters at line 1 column 10"},
      {text_error<WindowFrame>, "[1,2,3,4 5]", "trailing characters at line 1 column 10"},
      {text_error<WindowFrame>, "[1,2,3,4,]", "trailing comma at line 1 column 10"},
      {text_error<Single>, "[ ]", "invalid length 0, expected struct Single with 1 element at line 1 column 3"},
      {text_error<Entry>, R"(["x"])", "invalid length 1, expected struct Entry with 2 elements at line 1 column 5"},
      {text_error<Prefs>, "[]", "invalid length 0, expected struct Prefs with 3 elements at line 1 column 2"},
      {text_error<Single>, R"(["x"])", "invalid type: string \"x\", expected u32 at line 1 column 4"},
  });
}

// Top-level scalars follow the same column rule, so a container found at offset 0 reports column
// 0, because the error sits before its bracket. Inside a map, the 0 in {"a":true,"b":0} is at
// column 15.
TEST(JsonRead, ScalarErrorsInText) {
  expect_errors({
      {text_error<bool>, "1", "invalid type: integer `1`, expected a boolean at line 1 column 1"},
      {text_error<std::string>, "null", "invalid type: unit value, expected a string at line 1 column 4"},
      {text_error<std::string>, "false", "invalid type: boolean `false`, expected a string at line 1 column 5"},
      {text_error<double>, R"("1.5")", "invalid type: string \"1.5\", expected f64 at line 1 column 5"},
      {text_error<float>, "[]", "invalid type: sequence, expected f32 at line 1 column 0"},
      {text_error<double>, "-7", "ok"},
      {text_error<std::vector<std::uint32_t>>, "[1,2,-3]", "invalid value: integer `-3`, expected u32 at line 1 column 7"},
      {text_error<std::vector<std::uint32_t>>, "{}", "invalid type: map, expected a sequence at line 1 column 0"},
      {text_error<std::map<std::string, bool>>, R"({"a":true,"b":0})",
       "invalid type: integer `0`, expected a boolean at line 1 column 15"},
      {text_error<std::optional<std::uint32_t>>, "null", "ok"},
      {text_error<std::monostate>, "0", "invalid type: integer `0`, expected unit at line 1 column 1"},
      // Found strings are shown quoted with escapes.
      {text_error<std::uint32_t>, R"("a\"b\\c\n\u0001\t")",
       R"(invalid type: string "a\"b\\c\n\u{1}\t", expected u32 at line 1 column 19)"},
      // Found floats are shown in full, always with a decimal point.
      {text_error<std::uint32_t>, "1e3", "invalid type: floating point `1000.0`, expected u32 at line 1 column 3"},
      {text_error<std::uint32_t>, "-0", "invalid type: floating point `-0.0`, expected u32 at line 1 column 2"},
      {text_error<std::uint32_t>, "1.5e-7", "invalid type: floating point `0.00000015`, expected u32 at line 1 column 6"},
      {text_error<std::uint32_t>, "1e21",
       "invalid type: floating point `1000000000000000000000.0`, expected u32 at line 1 column 4"},
  });
}

// An out-of-range integer is an "invalid value" error that shows the number as written. A number
// too big for any 64-bit type, such as 2^64 or -(2^63)-1, is read as a float, so it becomes an
// "invalid type" error printed from the nearest double. 9223372036854775808 still fits u64, so for
// i64 it stays an integer out of range.
TEST(JsonRead, IntegerRanges) {
  expect_errors({
      {text_error<std::uint32_t>, "0", "ok"},
      {text_error<std::uint32_t>, "4294967295", "ok"},
      {text_error<std::uint32_t>, "4294967296", "invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
      {text_error<std::uint32_t>, "-1", "invalid value: integer `-1`, expected u32 at line 1 column 2"},
      {text_error<std::int32_t>, "2147483647", "ok"},
      {text_error<std::int32_t>, "-2147483648", "ok"},
      {text_error<std::int32_t>, "2147483648", "invalid value: integer `2147483648`, expected i32 at line 1 column 10"},
      {text_error<std::int32_t>, "-2147483649", "invalid value: integer `-2147483649`, expected i32 at line 1 column 11"},
      {text_error<std::uint8_t>, "255", "ok"},
      {text_error<std::uint8_t>, "256", "invalid value: integer `256`, expected u8 at line 1 column 3"},
      {text_error<std::int8_t>, "-129", "invalid value: integer `-129`, expected i8 at line 1 column 4"},
      {text_error<std::uint16_t>, "65536", "invalid value: integer `65536`, expected u16 at line 1 column 5"},
      {text_error<std::int16_t>, "-32769", "invalid value: integer `-32769`, expected i16 at line 1 column 6"},
      {text_error<std::uint64_t>, "18446744073709551615", "ok"},
      // Past 64 bits an integer is read as a float.
      {text_error<std::uint64_t>, "18446744073709551616",
       "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 20"},
      {text_error<std::uint64_t>, "-1", "invalid value: integer `-1`, expected u64 at line 1 column 2"},
      {text_error<std::int64_t>, "-9223372036854775808", "ok"},
      {text_error<std::int64_t>, "9223372036854775808",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19"},
      {text_error<std::int64_t>, "-9223372036854775809",
       "invalid type: floating point `-9223372036854776000.0`, expected i64 at line 1 column 20"},
  });
}

// Variant names are case-sensitive, and the list of expected names is worded by count: none, one,
// two joined by "or", and three or more as "one of". In text, a number or array where an enum is
// wanted gives only "expected value", at its first character. A map must hold one known key with a
// null value; a second key fails on the last character of the first value, column 12.
TEST(JsonRead, EnumErrors) {
  expect_errors({
      {text_error<Theme>, R"("dim")", "unknown variant `dim`, expected one of `light`, `dark`, `system` at line 1 column 5"},
      {text_error<CoordinateSpace>, R"("Physical")",
       "unknown variant `Physical`, expected `physical` or `logical` at line 1 column 10"},
      {text_error<Lone>, R"("two")", "unknown variant `two`, expected `only` at line 1 column 5"},
      {text_error<Never>, R"("x")", "unknown variant `x`, there are no variants at line 1 column 3"},
      {text_error<Theme>, "5", "expected value at line 1 column 1"},
      {text_error<Theme>, " [\"dark\"]", "expected value at line 1 column 2"},
      {text_error<Theme>, R"({"dark":null})", "ok"},
      {text_error<Theme>, R"({"dim":null})", "unknown variant `dim`, expected one of `light`, `dark`, `system` at line 1 column 6"},
      {text_error<Theme>, R"({"dark":5})", "invalid type: integer `5`, expected unit at line 1 column 9"},
      {text_error<Theme>, R"({"dark":null,"light":null})", "expected value at line 1 column 12"},
      {text_error<Theme>, R"({5:null})", "invalid type: integer `5`, expected variant identifier at line 1 column 2"},
      {text_error<Theme>, "{}", "expected value at line 1 column 2"},
  });
}

// Errors from a Value carry no line or column, and some wordings differ from the text reader's. A
// too-long array says "expected fewer elements in array" rather than "trailing characters", and a
// non-string enum says "expected string or map".
TEST(JsonRead, ValueFormErrorsHaveNoPosition) {
  expect_errors({
      {value_error<Settings>, "5", "invalid type: integer `5`, expected struct Settings"},
      {value_error<Single>, "{}", "missing field `a`"},
      {value_error<Single>, R"({"a":"5"})", "invalid type: string \"5\", expected u32"},
      {value_error<Single>, R"({"a":5.0})", "invalid type: floating point `5.0`, expected u32"},
      {value_error<Single>, R"({"a":-1})", "invalid value: integer `-1`, expected u32"},
      {value_error<Single>, R"({"a":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {value_error<Single>, R"({"a":[]})", "invalid type: sequence, expected u32"},
      {value_error<Vault>, R"({"path":"p","frame":{"x":1},"notes":[]})", "missing field `y`"},
      {value_error<Vault>, R"({"path":"p","frame":[1,2,3,4],"notes":[{"title":1}]})",
       "invalid type: integer `1`, expected a string"},
      {value_error<WindowFrame>, "[1,2]", "invalid length 2, expected struct WindowFrame with 4 elements"},
      {value_error<WindowFrame>, "[1,2,3,4]", "ok"},
      {value_error<WindowFrame>, "[1,2,3,4,5]", "invalid length 5, expected fewer elements in array"},
      {value_error<Entry>, R"(["x"])", "invalid length 1, expected struct Entry with 2 elements"},
      {value_error<Prefs>, R"(["dark"])", "ok"},
      {value_error<Theme>, "5", "invalid type: integer `5`, expected string or map"},
      {value_error<Theme>, "null", "invalid type: unit value, expected string or map"},
      {value_error<Theme>, R"("dim")", "unknown variant `dim`, expected one of `light`, `dark`, `system`"},
      {value_error<Theme>, R"({"dark":null})", "ok"},
      {value_error<Theme>, R"({"dark":1})", "invalid type: integer `1`, expected unit"},
      {value_error<Theme>, R"({"dark":null,"light":null})", "invalid value: map, expected map with a single key"},
      {value_error<std::uint64_t>, "18446744073709551616",
       "invalid type: floating point `18446744073709552000.0`, expected u64"},
      {value_error<std::vector<bool>>, "[true,1]", "invalid type: integer `1`, expected a boolean"},
  });
}

// Integers built in code may be signed or unsigned and of any width; only the numeric value
// counts. So a signed 5 fills a u32 field, while -1 is refused as out of range.
TEST(JsonRead, ValueFormAcceptsIntegersBuiltInCode) {
  // nlohmann keeps a signed 5 as a signed number; it is still the integer 5.
  Value value = {{"x", 5}, {"y", -5}, {"width", 1u}, {"height", std::int64_t{2}}};
  EXPECT_EQ(from_value<WindowFrame>(value).value(), (WindowFrame{5, -5, 1, 2}));
  EXPECT_EQ(from_value<Single>(Value{{"a", -1}}).error(), "invalid value: integer `-1`, expected u32");
}

// read_prefix reads one value, skipping white space before it, and sets end to the byte offset
// just past it; any text after the value is left unread. In " {"a":1} {"a":2}" the record spans
// offsets 1 to 7, so end is 8.
TEST(JsonRead, ReadPrefixStopsAfterTheValue) {
  std::size_t end = 0;
  EXPECT_EQ(read_prefix<Single>(R"( {"a":1} {"a":2})", end).value(), Single{1});
  EXPECT_EQ(end, 8u);
  // The extra `]` here and the `,6` below are never examined, which leaves end at 5 and 1.
  EXPECT_EQ(read_prefix<std::vector<std::uint32_t>>("[1,2]]", end).value(), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(end, 5u);
  EXPECT_EQ(read_prefix<std::uint32_t>("5,6", end).value(), 5u);
  EXPECT_EQ(end, 1u);
  // A failed read leaves `end` alone.
  end = 99;
  EXPECT_EQ(read_prefix<Single>("{} x", end).error(), "missing field `a` at line 1 column 2");
  EXPECT_EQ(end, 99u);
}

}  // namespace
}  // namespace brelto::json::testing
