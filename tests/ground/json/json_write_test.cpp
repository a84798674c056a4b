// Writing: byte-exact compact and pretty output, string escapes, float
// layout, Value output, and round trips through both readers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "json/record.hpp"
#include "json_test_types.hpp"

namespace brelto::json::testing {
namespace {

// Keys go in as b then a for counts and as z then a for flags; the written form shows counts
// keeping that order and flags sorted, and the note without a tag shows its key left out.
Vault sample_vault() {
  return Vault{"/notes",
               {1, -2, 800, 600},
               {{"todo", std::nullopt}, {"ideas", "work"}},
               {{"b", 3}, {"a", 2}},
               {{"z", true}, {"a", false}},
               {Theme::Dark, Theme::Light}};
}

// Pretty output indents by two spaces per level, puts ": " after each key and gives every member
// and element its own line; compact output has no spaces at all.
TEST(JsonWrite, CompactAndPrettyRecords) {
  EXPECT_EQ(write_compact(sample_vault()),
            R"({"path":"/notes","frame":{"x":1,"y":-2,"width":800,"height":600},)"
            R"("notes":[{"title":"todo"},{"title":"ideas","tag":"work"}],)"
            R"("counts":{"b":3,"a":2},"flags":{"a":false,"z":true},"themes":["dark","light"]})");
  EXPECT_EQ(write_pretty(sample_vault()), R"({
  "path": "/notes",
  "frame": {
    "x": 1,
    "y": -2,
    "width": 800,
    "height": 600
  },
  "notes": [
    {
      "title": "todo"
    },
    {
      "title": "ideas",
      "tag": "work"
    }
  ],
  "counts": {
    "b": 3,
    "a": 2
  },
  "flags": {
    "a": false,
    "z": true
  },
  "themes": [
    "dark",
    "light"
  ]
})");
}

// Empty lists and objects stay "[]" and "{}" on one line even in pretty output. An unset optional
// is written as null unless its field is marked skip_if_unset, as Note's tag is.
TEST(JsonWrite, EmptyContainersUnsetOptionalsAndTopLevelValues) {
  EXPECT_EQ(write_pretty(Vault{}), R"({
  "path": "",
  "frame": {
    "x": 0,
    "y": 0,
    "width": 0,
    "height": 0
  },
  "notes": [],
  "counts": {},
  "flags": {},
  "themes": []
})");
  EXPECT_EQ(write_compact(Entry{"x", std::nullopt}), R"({"id":"x","size":null})");
  EXPECT_EQ(write_pretty(Entry{"x", std::nullopt}), "{\n  \"id\": \"x\",\n  \"size\": null\n}");
  EXPECT_EQ(write_compact(Note{"t", std::nullopt}), R"({"title":"t"})");
  EXPECT_EQ(write_compact(Note{"t", "x"}), R"({"title":"t","tag":"x"})");
  EXPECT_EQ(write_pretty(std::vector<int>{}), "[]");
  EXPECT_EQ(write_pretty(OrderedMap<int>{}), "{}");
  EXPECT_EQ(write_pretty(std::vector<std::vector<int>>{{}, {1}}), "[\n  [],\n  [\n    1\n  ]\n]");
  EXPECT_EQ(write_pretty(5), "5");
  EXPECT_EQ(write_compact(Theme::System), R"("system")");
  EXPECT_EQ(write_compact(std::optional<Theme>{}), "null");
  // 0.1f comes out as "0.1", the float's own short form, not the longer digits of the same number
  // widened to double.
  EXPECT_EQ(write_compact(Scalars{true, -8, 16, INT64_MIN, UINT64_MAX, 0.1f, 0.1, "t", {}}),
            R"({"flag":true,"i8":-8,"u16":16,"i64":-9223372036854775808,"u64":18446744073709551615,)"
            R"("f32":0.1,"f64":0.1,"text":"t","unit":null})");
}

// A parsed Value keeps the order its keys arrived in (z, a, m), in both layouts.
TEST(JsonWrite, ValuesKeepKeyOrder) {
  Reply reply{"open", parse(R"({"z":1,"a":[1,-2,2.5,"x",null,true,{}],"m":{}})").value(), std::nullopt};
  EXPECT_EQ(write_compact(reply), R"({"command":"open","payload":{"z":1,"a":[1,-2,2.5,"x",null,true,{}],"m":{}}})");
  EXPECT_EQ(write_pretty(reply), R"({
  "command": "open",
  "payload": {
    "z": 1,
    "a": [
      1,
      -2,
      2.5,
      "x",
      null,
      true,
      {}
    ],
    "m": {}
  }
})");
}

TEST(JsonWrite, StringEscapes) {
  struct Case {
    std::string text;
    std::string_view written;
  };
  for (const auto& c : {
           Case{"plain", R"("plain")"},
           Case{"quote \" backslash \\ slash /", R"("quote \" backslash \\ slash /")"},
           Case{"\b\t\n\f\r", R"("\b\t\n\f\r")"},
           Case{std::string("nul\0", 4) + "\x01\x1f", R"("nul\u0000\u0001\u001f")"},
           Case{"\x7f", "\"\x7f\""},
           Case{"caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80\""},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(write_compact(c.text), c.written);
    EXPECT_EQ(read<std::string>(c.written).value(), c.text);
  }
}

// Across these rows, doubles from 1e-5 up to just under 1e16 are written in plain form, with ".0"
// added to whole numbers; others take an exponent that has no "+" and no leading zeros. NaN and
// both infinities become null. The float rows place the switch differently: 1e-6f is plain while
// 1e13f has an exponent.
TEST(JsonWrite, FloatLayout) {
  struct Case {
    double value;
    std::string_view written;
  };
  for (const auto& c : {
           Case{0.0, "0.0"},
           Case{-0.0, "-0.0"},
           Case{1.0, "1.0"},
           Case{100.0, "100.0"},
           Case{-2.5, "-2.5"},
           Case{0.1, "0.1"},
           Case{0.5, "0.5"},
           Case{1.5, "1.5"},
           Case{123.456, "123.456"},
           Case{0.001, "0.001"},
           Case{1e-5, "0.00001"},
           Case{1.2345e-5, "0.000012345"},
           Case{1e-6, "1e-6"},
           Case{1e-7, "1e-7"},
           Case{1.5e-7, "1.5e-7"},
           Case{1e15, "1000000000000000.0"},
           Case{1234567890123456.0, "1234567890123456.0"},
           Case{123456789012345.67, "123456789012345.67"},
           Case{1e16, "1e16"},
           Case{1.2345678901234568e17, "1.2345678901234568e17"},
           Case{1e20, "1e20"},
           Case{1e21, "1e21"},
           Case{5e-324, "5e-324"},
           Case{std::numeric_limits<double>::max(), "1.7976931348623157e308"},
           Case{0.1 + 0.2, "0.30000000000000004"},
           Case{std::nan(""), "null"},
           Case{std::numeric_limits<double>::infinity(), "null"},
           Case{-std::numeric_limits<double>::infinity(), "null"},
       }) {
    SCOPED_TRACE(std::string(c.written));
    EXPECT_EQ(write_compact(c.value), c.written);
  }
  struct FloatCase {
    float value;
    std::string_view written;
  };
  for (const auto& c : {FloatCase{0.1f, "0.1"}, FloatCase{16777216.0f, "16777216.0"}, FloatCase{1e13f, "1e13"},
                        FloatCase{1e-6f, "0.000001"}, FloatCase{1e-7f, "1e-7"}, FloatCase{3.4028235e38f, "3.4028235e38"}}) {
    SCOPED_TRACE(std::string(c.written));
    EXPECT_EQ(write_compact(c.value), c.written);
  }
}

// Ten chosen doubles, including the smallest subnormal and the largest finite value, are joined by
// 2000 bit patterns from a xorshift generator with a fixed seed, so every run tests the same
// values; infinities and NaNs are dropped since they are written as null.
TEST(JsonWrite, FloatsReadBackExactly) {
  std::vector<double> values = {0.1, 1.0 / 3, 2.0 / 3, 1e-300, 4.9e-324, 2.2250738585072014e-308,
                                1.7976931348623157e308, 9007199254740993.0, 123e-20, -6.02214076e23};
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 2000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    double value = 0;
    std::memcpy(&value, &state, sizeof value);
    if (std::isfinite(value)) values.push_back(value);
  }
  for (const double value : values) {
    const std::string text = write_compact(value);
    const auto read_back = read<double>(text);
    ASSERT_TRUE(read_back) << text << ": " << read_back.error();
    // Comparing bytes instead of values demands the same bits, so -0.0 must not come back as 0.0.
    EXPECT_EQ(std::memcmp(&*read_back, &value, sizeof value), 0) << text;
  }
}

// to_value builds what parsing the written text would: a non-negative int64 is marked unsigned
// like a parsed "5", NaN becomes null, Entry keeps a null size and Note drops its unset tag.
TEST(JsonWrite, ToValueMatchesTheTextForm) {
  const Vault vault = sample_vault();
  EXPECT_EQ(to_value(vault), parse(write_compact(vault)).value());
  EXPECT_EQ(to_value(vault).dump(), parse(write_compact(vault)).value().dump());
  EXPECT_TRUE(to_value(std::int64_t{5}).is_number_unsigned());
  EXPECT_TRUE(to_value(std::int64_t{-5}).is_number_integer());
  EXPECT_TRUE(to_value(std::nan("")).is_null());
  EXPECT_TRUE(to_value(Entry{"x", std::nullopt})["size"].is_null());
  EXPECT_FALSE(to_value(Note{"x", std::nullopt}).contains("tag"));
}

// Each value goes through compact text, pretty text and a Value and must compare equal each time.
// The Scalars hold integer extremes, a small float and a string with a quote, a backslash, a
// control byte and UTF-8.
TEST(JsonWrite, RoundTrips) {
  Settings settings{Theme::Dark, "Iosevka", {{"left", CoordinateSpace::Logical, 1.25}, {"right", CoordinateSpace::Physical, std::nullopt}}};
  Scalars scalars{true, INT8_MIN, UINT16_MAX, INT64_MIN, UINT64_MAX, -3.5e-20f, 1e300, "\"\\\x01\xc3\xa9", {}};
  Reply reply{"list", parse(R"({"items":[{"id":1},{"id":-2}],"next":null})").value(), "late"};
  auto check = [](const auto& original) {
    using T = std::decay_t<decltype(original)>;
    EXPECT_EQ(read<T>(write_compact(original)).value(), original);
    EXPECT_EQ(read<T>(write_pretty(original)).value(), original);
    EXPECT_EQ(from_value<T>(to_value(original)).value(), original);
  };
  check(sample_vault());
  check(Vault{});
  check(settings);
  check(scalars);
  check(reply);
  check(Tree{{Tree{}, Tree{{Tree{}}}}});
}

}  // namespace
}  // namespace brelto::json::testing
