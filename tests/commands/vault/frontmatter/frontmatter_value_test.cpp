// How a frontmatter value from the page is read: no tag, the kinds tried in
// the order text, number, boolean, list of texts, null.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "frontmatter/value_codec.hpp"

namespace brelto::vault {
namespace {

// A JSON input and the value it should decode to.
struct ReadCase {
  const char* json;
  FrontmatterValue expected;
};

TEST(FrontmatterValueJson, EachKindIsTakenInItsOrder) {
  // The text "42" stays text because text is tried first; the numbers 42 and 1e3 become doubles,
  // 42.0 and 1000.0; null gives the variant's default.
  const std::vector<ReadCase> cases = {
      {R"("42")", FrontmatterValue{std::string("42")}},
      {R"("true")", FrontmatterValue{std::string("true")}},
      {R"("")", FrontmatterValue{std::string()}},
      {"42", FrontmatterValue{42.0}},
      {"-2.5", FrontmatterValue{-2.5}},
      {"1e3", FrontmatterValue{1000.0}},
      {"true", FrontmatterValue{true}},
      {"false", FrontmatterValue{false}},
      {R"(["a","b"])", FrontmatterValue{std::vector<std::string>{"a", "b"}}},
      {"[]", FrontmatterValue{std::vector<std::string>{}}},
      {"null", FrontmatterValue{}},
  };
  for (const auto& c : cases) {
    // Decoding straight from text and decoding from a parsed value must agree.
    auto from_text = json::read<FrontmatterValue>(c.json);
    ASSERT_TRUE(from_text) << c.json << ": " << from_text.error();
    EXPECT_EQ(*from_text, c.expected) << c.json;
    auto from_value = json::from_value<FrontmatterValue>(json::parse(c.json).value());
    ASSERT_TRUE(from_value) << c.json;
    EXPECT_EQ(*from_value, c.expected) << c.json;
  }
}

TEST(FrontmatterValueJson, OtherValuesMatchNoKind) {
  // A map, a mixed list, a list holding null and a nested list fit no kind.
  for (const char* text : {R"({"a":1})", R"(["a",1])", "[null]", "[[\"a\"]]"}) {
    auto read = json::from_value<FrontmatterValue>(json::parse(text).value());
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error(), "data did not match any variant of untagged enum FrontmatterValue") << text;
  }
}

TEST(FrontmatterValueJson, WritesBackTheSameForm) {
  for (const char* text : {R"("x")", "2.5", "true", R"(["a","b"])", "null"}) {
    // Decoding then writing compactly gives back the input bytes.
    EXPECT_EQ(json::write_compact(json::read<FrontmatterValue>(text).value()), text);
  }
}

}  // namespace
}  // namespace brelto::vault
