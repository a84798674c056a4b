// Codecs of our own on top of the sources: an untagged choice (buffered as a
// Value and tried in turn) and a checked scalar.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "json/record.hpp"

namespace brelto::json::testing {

// A width given as a number of pixels or as text ("12em").
struct Length {
  // Reading tries the double before the string, so any JSON number lands in the first alternative.
  std::variant<double, std::string> value;
  friend bool operator==(const Length&, const Length&) = default;
};

struct Style {
  Length width;
  std::optional<Length> height;
  friend bool operator==(const Style&, const Style&) = default;
};

struct Percent {
  std::uint8_t value = 0;
  friend bool operator==(const Percent&, const Percent&) = default;
};

struct Gauge {
  Percent level;
  friend bool operator==(const Gauge&, const Gauge&) = default;
};

}  // namespace brelto::json::testing

namespace brelto::json {

// read first buffers the whole value into a Value, because which form applies is known only after
// seeing all of it. Each try then converts from the buffer, not from the source.
template <>
struct Codec<testing::Length> {
  template <class Src>
  static bool read(Src& src, testing::Length& out) {
    Value buffered;
    if (!src.read_value(buffered)) return false;
    if (auto pixels = from_value<double>(buffered)) {
      out.value = *pixels;
      return true;
    }
    if (auto text = from_value<std::string>(buffered)) {
      out.value = std::move(*text);
      return true;
    }
    // The failure is deferred rather than raised here. An enclosing record later attaches its
    // position, and a top-level read reports the message bare, as the errors test shows.
    return src.fail_deferred("data did not match any variant of untagged enum Length");
  }
  template <class Out>
  static void write(Out& out, const testing::Length& length) {
    // This writes whichever alternative is held with that type's own codec, so 3.5 prints as a
    // number and "12em" as a string.
    std::visit([&out](const auto& v) { Codec<std::decay_t<decltype(v)>>::write(out, v); }, length.value);
  }
};

template <>
struct Codec<testing::Percent> {
  // This is the text each error ends with after "expected".
  static constexpr Expected expected{"a percentage"};
  template <class Src>
  static bool read(Src& src, testing::Percent& out) {
    Number number;
    if (!src.read_number(number, expected)) return false;
    // Any float, even 0.5, is a type error, while a negative integer or one over 100 is a value
    // error. Read from a Value, -1 is a signed integer and so also gives invalid value.
    if (number.kind == Number::Kind::floating) return src.fail_invalid_type(number.found(), expected);
    if (number.kind != Number::Kind::unsigned_integer || number.unsigned_value > 100) {
      return src.fail_invalid_value(number.found(), expected);
    }
    // The value is known to be at most 100 here, so it fits the 8-bit field.
    out.value = static_cast<std::uint8_t>(number.unsigned_value);
    return true;
  }
  template <class Out>
  static void write(Out& out, testing::Percent percent) {
    out.write_u64(percent.value);
  }
};

template <>
struct Record<testing::Style> {
  static constexpr std::string_view name = "Style";
  // height is optional: reads without it give nullopt, and the Value round trip at the end of the
  // first test passes with height unset.
  static constexpr auto fields =
      std::tuple{field("width", &testing::Style::width), field("height", &testing::Style::height).skip_if_unset()};
};

template <>
struct Record<testing::Gauge> {
  static constexpr std::string_view name = "Gauge";
  static constexpr auto fields = std::tuple{field("level", &testing::Gauge::level)};
};

}  // namespace brelto::json

namespace brelto::json::testing {
namespace {

TEST(JsonCodec, UntaggedChoiceTriesEachForm) {
  // The integer 12 is taken by the double alternative and stored as 12.0.
  EXPECT_EQ(read<Style>(R"({"width":12})").value(), (Style{{12.0}, std::nullopt}));
  EXPECT_EQ(read<Style>(R"({"width":"12em","height":3})").value(), (Style{{"12em"}, Length{3.0}}));
  EXPECT_EQ(write_compact(Style{{"12em"}, Length{3.5}}), R"({"width":"12em","height":3.5})");
  EXPECT_EQ(from_value<Style>(to_value(Style{{1.0}, std::nullopt})).value(), (Style{{1.0}, std::nullopt}));
}

// The choice's error belongs to the whole value: the enclosing record places
// it where its end leaves the parser; at the top level it has no place.
TEST(JsonCodec, UntaggedChoiceErrors) {
  struct Case {
    std::string (*run)(std::string_view);
    std::string_view text;
    std::string_view expected;
  };
  auto style = [](std::string_view text) {
    auto r = read<Style>(text);
    return r ? std::string("ok") : r.error();
  };
  auto length = [](std::string_view text) {
    auto r = read<Length>(text);
    return r ? std::string("ok") : r.error();
  };
  auto style_value = [](std::string_view text) {
    auto r = from_value<Style>(parse(text).value());
    return r ? std::string("ok") : r.error();
  };
  // In these cases `true` ends at column 13. When a closing brace follows, the error sits at
  // column 14 on the brace; when a comma follows, it sits at 13. A syntax error inside the value
  // is raised at once with its own position. A bare Length, or a Length read from a Value, gets
  // the message with no position.
  for (const auto& c : std::initializer_list<Case>{
           {style, R"({"width":true})", "data did not match any variant of untagged enum Length at line 1 column 14"},
           {style, R"({"width":true,"height":1})",
            "data did not match any variant of untagged enum Length at line 1 column 13"},
           {style, R"({"width":[1,)", "EOF while parsing a value at line 1 column 12"},
           {length, "true", "data did not match any variant of untagged enum Length"},
           {style_value, R"({"width":null})", "data did not match any variant of untagged enum Length"},
       }) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(c.run(c.text), c.expected);
  }
}

TEST(JsonCodec, CheckedScalarIsPlacedAfterTheValue) {
  EXPECT_EQ(read<Gauge>(R"({"level":100})").value(), Gauge{{100}});
  // Column 12 is the last character of the value in each case: 150, "x" and 0.5 all span columns
  // 10 to 12.
  EXPECT_EQ(read<Gauge>(R"({"level":150})").error(), "invalid value: integer `150`, expected a percentage at line 1 column 12");
  EXPECT_EQ(read<Gauge>(R"({"level":"x"})").error(), "invalid type: string \"x\", expected a percentage at line 1 column 12");
  EXPECT_EQ(read<Gauge>(R"({"level":0.5})").error(), "invalid type: floating point `0.5`, expected a percentage at line 1 column 12");
  // Value{{"level", -1}} holds a signed integer, so it is refused as out of range. Reading from a
  // Value gives no position.
  EXPECT_EQ(from_value<Gauge>(Value{{"level", -1}}).error(), "invalid value: integer `-1`, expected a percentage");
}

}  // namespace
}  // namespace brelto::json::testing
