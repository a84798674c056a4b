// What hand-written values mean for flags, note identifiers and
// text-or-list keys.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "json/value.hpp"
#include "vault/parsing/value_conversions.hpp"

namespace brelto::vault {
namespace {

using Json = ::brelto::json::Value;

// Null gives `std::nullopt`, meaning the flag is unset. Booleans pass through, and any nonzero
// integer, negative included, is true. The words "true", "yes" and "1" in any letter case are
// true. Every other string is false rather than an error. That includes one with a leading space,
// "on", the empty string, and full-width letters, so there is no trimming and no width folding.
TEST(FlagFromValue, ReadsBooleansNumbersAndWords) {
  const std::pair<Json, std::optional<bool>> cases[] = {
      {nullptr, std::nullopt}, {true, true},     {false, false},    {2, true},      {0, false},
      {-1, true},              {"Yes", true},    {"TRUE", true},    {"1", true},    {"true", true},
      {" true", false},        {"0", false},     {"no", false},     {"on", false},  {"", false},
      {"ＴＲＵＥ", false},
  };
  for (const auto& [value, expected] : cases) {
    const auto flag = flag_from_value(value);
    ASSERT_TRUE(flag.has_value()) << value.dump() << ": " << flag.error();
    EXPECT_EQ(*flag, expected) << value.dump();
  }
}

// Only floats, lists and maps are errors, and a whole float such as 1.0 is refused like any other.
// The messages name the kind found.
TEST(FlagFromValue, RefusesFloatsListsAndMaps) {
  const std::pair<Json, std::string> cases[] = {
      {1.0, "invalid type: floating point `1.0`, expected a boolean or a string representing a boolean"},
      {Json::array({true}), "invalid type: sequence, expected a boolean or a string representing a boolean"},
      {Json::object({{"a", 1}}), "invalid type: map, expected a boolean or a string representing a boolean"},
  };
  for (const auto& [value, message] : cases) {
    const auto flag = flag_from_value(value);
    ASSERT_FALSE(flag.has_value()) << value.dump();
    EXPECT_EQ(flag.error(), message);
  }
}

TEST(NoteIdFromValue, TakesTrimmedTextsOnly) {
  const std::pair<Json, std::optional<std::string>> cases[] = {
      {"  abc-1 \t", "abc-1"}, {"\u3000id\u00a0", "id"}, {"   ", std::nullopt}, {12345, std::nullopt},
      {true, std::nullopt},    {1.5, std::nullopt},      {nullptr, std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    const auto id = note_id_from_value(value);
    ASSERT_TRUE(id.has_value()) << value.dump();
    EXPECT_EQ(*id, expected) << value.dump();
  }
  EXPECT_EQ(note_id_from_value(Json::object()).error(), "invalid type: map, expected a string note id");
  EXPECT_EQ(note_id_from_value(Json::array()).error(), "invalid type: sequence, expected a string note id");
}

// Null is absent, a string becomes the text alternative, and a list of strings, even an empty one,
// becomes the list alternative. A list with a non-string item, a map, a number or a boolean gets
// the same single error text.
TEST(StringOrListFromValue, TakesATextOrAListOfTexts) {
  using List = std::vector<std::string>;
  const std::pair<Json, std::optional<StringOrList>> cases[] = {
      {nullptr, std::nullopt},
      {"one", StringOrList{std::string("one")}},
      {Json::array({"a", "b"}), StringOrList{List{"a", "b"}}},
      {Json::array(), StringOrList{List{}}},
  };
  for (const auto& [value, expected] : cases) {
    const auto read = string_or_list_from_value(value);
    ASSERT_TRUE(read.has_value()) << value.dump();
    EXPECT_EQ(*read, expected) << value.dump();
  }
  for (const Json& refused : {Json::array({"a", 1}), Json::object({{"a", "b"}}), Json(3), Json(false)}) {
    const auto read = string_or_list_from_value(refused);
    ASSERT_FALSE(read.has_value()) << refused.dump();
    EXPECT_EQ(read.error(), "data did not match any variant of untagged enum StringOrList");
  }
}

}  // namespace
}  // namespace brelto::vault
