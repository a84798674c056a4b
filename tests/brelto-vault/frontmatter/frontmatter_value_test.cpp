// How a frontmatter value from the page is read: no tag, the kinds tried in
// the order text, number, boolean, list of texts, null.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "frontmatter/value_codec.hpp"
#include "json/record.hpp"

namespace brelto::vault {
namespace {

// Pairs JSON source text with the variant it must decode to; a default-constructed
// FrontmatterValue is the null kind, as the "null" row shows.
struct ReadCase {
  const char* json;
  frontmatter::FrontmatterValue expected;
};

TEST(FrontmatterValueJson, EachKindIsTakenInItsOrder) {
  // Quoted numbers and booleans stay texts, so a JSON string never falls through to a later kind,
  // and an empty array reads as an empty list of texts rather than as null.
  const std::vector<ReadCase> cases = {
      {R"("42")", frontmatter::FrontmatterValue{std::string("42")}},
      {R"("true")", frontmatter::FrontmatterValue{std::string("true")}},
      {R"("")", frontmatter::FrontmatterValue{std::string()}},
      {"42", frontmatter::FrontmatterValue{42.0}},
      {"-2.5", frontmatter::FrontmatterValue{-2.5}},
      {"1e3", frontmatter::FrontmatterValue{1000.0}},
      {"true", frontmatter::FrontmatterValue{true}},
      {"false", frontmatter::FrontmatterValue{false}},
      {R"(["a","b"])", frontmatter::FrontmatterValue{std::vector<std::string>{"a", "b"}}},
      {"[]", frontmatter::FrontmatterValue{std::vector<std::string>{}}},
      {"null", frontmatter::FrontmatterValue{}},
  };
  // Each case goes through both entry points, reading straight from text and converting an already
  // parsed JSON value, and both must give the expected variant.
  for (const auto& c : cases) {
    auto from_text = json::read<frontmatter::FrontmatterValue>(c.json);
    ASSERT_TRUE(from_text) << c.json << ": " << from_text.error();
    EXPECT_EQ(*from_text, c.expected) << c.json;
    // The .value() on json::parse assumes every case text is valid JSON; only the conversion to
    // FrontmatterValue is under test here.
    auto from_value = json::from_value<frontmatter::FrontmatterValue>(json::parse(c.json).value());
    ASSERT_TRUE(from_value) << c.json;
    EXPECT_EQ(*from_value, c.expected) << c.json;
  }
}

TEST(FrontmatterValueJson, OtherValuesMatchNoKind) {
  // An object, a list mixing a text with a number, a list holding null and a nested list each fail
  // every kind, so the conversion reports the one untagged-enum error rather than a message from a
  // single kind.
  for (const char* text : {R"({"a":1})", R"(["a",1])", "[null]", "[[\"a\"]]"}) {
    auto read = json::from_value<frontmatter::FrontmatterValue>(json::parse(text).value());
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error(), "data did not match any variant of untagged enum FrontmatterValue") << text;
  }
}

TEST(FrontmatterValueJson, WritesBackTheSameForm) {
  // Each text is already in compact form, so reading and then writing it must give back the exact
  // input.
  for (const char* text : {R"("x")", "2.5", "true", R"(["a","b"])", "null"}) {
    EXPECT_EQ(json::write_compact(json::read<frontmatter::FrontmatterValue>(text).value()), text);
  }
}

}  // namespace
}  // namespace brelto::vault
