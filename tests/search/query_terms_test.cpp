#include "search/search_query.hpp"

#include <gtest/gtest.h>

#include <random>

#include "search/search_text.hpp"
#include "search/utf8_check.hpp"

namespace brelto::search {
namespace {

using Terms = std::vector<std::string>;

TEST(QueryTerms, SplitLowerCaseAndDropRepeats) {
  struct Case {
    std::string query;
    Terms terms;
  } cases[] = {
      {"", {}},
      {" \t\n ", {}},
      {"Garden", {"garden"}},
      // One word three times, in three letter cases, two spaces before the
      // second: searched once.
      {"garden  GARDEN Garden", {"garden"}},
      {"pond garden pond", {"pond", "garden"}},
      // Unicode white space: no-break space, ideographic space, line
      // separator, next line, em space.
      {"a\xC2\xA0" "b\xE3\x80\x80" "c\xE2\x80\xA8" "d\xC2\x85" "e\xE2\x80\x83" "f", {"a", "b", "c", "d", "e", "f"}},
      // A zero-width space is not white space.
      {"a\xE2\x80\x8B" "b", {"a\xE2\x80\x8B" "b"}},
      // Full lower-casing: one character may become two; a final capital
      // sigma becomes the final form.
      {"\xC4\xB0stanbul", {"i\xCC\x87stanbul"}},
      {"\xCE\xA3\xCE\x91\xCE\xA3", {"\xCF\x83\xCE\xB1\xCF\x82"}},
      {"STRASSE stra\xC3\x9F" "e", {"strasse", "stra\xC3\x9F" "e"}},
  };
  for (const auto& c : cases) EXPECT_EQ(query_terms(c.query), c.terms) << c.query;
}

TEST(SearchText, WhiteSpaceIsExactlyTheUnicodeSet) {
  const std::vector<char32_t> white = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005,
                                       0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (const char32_t c : white) EXPECT_TRUE(is_search_white_space(c)) << std::hex << static_cast<std::uint32_t>(c);
  for (const std::uint32_t c : {0x08, 0x1C, 0x180E, 0x200B, 0x2060, 0xFEFF, 0x41}) {
    EXPECT_FALSE(is_search_white_space(static_cast<char32_t>(c))) << std::hex << static_cast<std::uint32_t>(c);
  }
  EXPECT_EQ(split_white_space("\xE1\x9A\x80x\xE2\x81\x9Fy\xE2\x80\xAF"), (std::vector<std::string_view>{"x", "y"}));
}

TEST(SearchText, CharacterCountsAndBoundaries) {
  std::string mixed;
  std::size_t chars = 0;
  for (int i = 0; i < 9; ++i) {
    mixed += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    chars += 4;
  }
  for (std::size_t cut = 0; cut <= mixed.size(); ++cut) {
    const std::string_view prefix(mixed.data(), floor_char_boundary(mixed, cut));
    ASSERT_TRUE(is_utf8(prefix)) << cut;
    std::size_t stepped = 0;
    for (std::size_t at = 0; at < prefix.size(); at += utf8_sequence_length(static_cast<unsigned char>(prefix[at]))) {
      ++stepped;
    }
    ASSERT_EQ(char_count(prefix), stepped) << cut;
  }
  EXPECT_EQ(char_count(mixed), chars);
  // Long enough for the counters of the vector loop to wrap if they were
  // not added up in time.
  std::string long_text;
  for (int i = 0; i < 5000; ++i) long_text += "\xE2\x82\xAC";
  EXPECT_EQ(char_count(long_text + "x"), 5001u);
  EXPECT_EQ(floor_char_boundary(mixed, 3), 3u);
  EXPECT_EQ(floor_char_boundary(mixed, 4), 3u);
  EXPECT_EQ(floor_char_boundary(mixed, 5), 3u);
  EXPECT_EQ(floor_char_boundary(mixed, 1000), mixed.size());
}

TEST(SearchText, VectorUtf8CheckAgreesWithTheScalarOne) {
  // Pieces that are valid alone, pieces that are not, glued at random so
  // that sequences cross the 16-byte blocks and end the text.
  const std::vector<std::string> pieces = {"a", "zz", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD",
                                           "\xF4\x8F\xBF\xBF", "\xC2", "\xE2\x82", "\x80", "\xC0\xAF", "\xED\xA0\x80",
                                           "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xE0\x80\x80", "\xF0\x80\x80\x80", "\xFF"};
  std::mt19937 random(11);
  int invalid = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
      // Mostly valid pieces, so that a text is often valid as a whole.
      const std::size_t pick = random() % 8 == 0 ? random() % pieces.size() : random() % 7;
      text += pieces[pick];
    }
    const bool expected = is_utf8_scalar(text);
    invalid += expected ? 0 : 1;
    ASSERT_EQ(is_utf8(text), expected) << ::testing::PrintToString(text);
  }
  EXPECT_GT(invalid, 1000);
  EXPECT_LT(invalid, 19000);
}

TEST(SearchText, Utf8CheckRefusesWhatIsNotUtf8) {
  EXPECT_TRUE(is_utf8(""));
  EXPECT_TRUE(is_utf8(std::string(100, 'a') + "\xC3\xA4\xE2\x80\xA6\xF0\x9F\x98\x80" + std::string(20, 'b')));
  for (std::string bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x80", "\x80", "\xFF"}) {
    EXPECT_FALSE(is_utf8(std::string(17, 'a') + bad + "zz")) << bad;
  }
}

}  // namespace
}  // namespace brelto::search
