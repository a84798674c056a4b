#include "search/search_query.hpp"

#include <gtest/gtest.h>

#include "search/search_text.hpp"
#include "text/utf8.hpp"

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
    ASSERT_TRUE(text::is_utf8(prefix)) << cut;
    std::size_t stepped = 0;
    for (std::size_t at = 0; at < prefix.size(); at += text::utf8_lead_length(static_cast<unsigned char>(prefix[at]))) {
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

}  // namespace
}  // namespace brelto::search
