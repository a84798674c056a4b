/*
 * Checks score_search_document and match_search_document against scores worked by hand. Going by
 * the cases, a term equal to a whole white-space-separated title piece adds 10, and one found only
 * inside a piece adds 5. Two or more terms that all appear in the title add 5 more. A term with n
 * non-overlapping body hits adds 0.5 * (ln n + 1), scaled by 1 / (1 + body characters / 4096). A
 * term found in neither text, or an empty term list, gives no score.
 */
#include "search/scoring.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "search/match.hpp"

namespace brelto::search {
namespace {

using Terms = std::vector<std::string>;

// Gives exactly `chars` characters only when `with` is ASCII; `with` must be no longer than
// `chars`.
std::string body_of_chars(std::size_t chars, std::string_view with) {
  std::string body(with);
  body.append(chars - with.size(), 'x');
  return body;
}

TEST(Scoring, Examples) {
  // 0.000244140625 is 1/4096. "aaaa" holds "aa" twice without overlap and is 4 characters long, so
  // the score is 0.5 * (ln 2 + 1) / (1 + 4/4096).
  const double aa_twice = 0.5 * (std::log(2.0) + 1.0) * (1.0 / (4 * 0.000244140625 + 1.0));
  struct Case {
    const char* name;
    Terms terms;
    std::string title;
    std::string body;
    // Empty when the document must not match at all.
    std::optional<double> score;
  } cases[] = {
      {"whole word in title", {"garden"}, "garden notes", "nothing here", 10.0},
      {"punctuation stays on the piece", {"garden"}, "garden, notes", "", 5.0},
      {"substring of a title piece", {"garden"}, "gardening", "", 5.0},
      {"whole word gives 10, never 15", {"garden"}, "my garden gardens", "", 10.0},
      {"unicode white space splits the title", {"garden"}, "my\xE3\x80\x80garden", "", 10.0},
      {"two terms in title, one in a 4096-char body", {"garden", "notes"}, "garden notes",
       body_of_chars(4096, "a garden "), 25.25},
      {"a term in neither text", {"garden", "pond"}, "garden", "garden garden", std::nullopt},
      {"the first missing term ends it", {"pond", "garden"}, "garden", "garden", std::nullopt},
      {"non-overlapping body count", {"aa"}, "", "aaaa", aa_twice},
      {"one term never gets the bonus", {"garden"}, "garden", "", 10.0},
      {"bonus needs every term in the title", {"garden", "pond"}, "garden", "pond", 10.0 + 0.5 / (1 + 4.0 / 4096)},
      {"no terms", {}, "garden", "garden", std::nullopt},
      // 4096 characters of two bytes each: scaled by characters, not bytes.
      {"scaled by characters", {"garden"}, "", "garden" + [] {
         // 6 ASCII characters plus 4090 two-byte ones make 4096 characters in 8186 bytes, so the
         // single hit scores 0.5 / (1 + 1) = 0.25.
         std::string s;
         for (int i = 0; i < 4090; ++i) s += "\xC3\xA9";
         return s;
       }(),
       0.25},
  };
  for (const auto& c : cases) {
    const auto score = score_search_document(c.terms, c.title, c.body);
    // ASSERT rather than EXPECT, so a missing score ends the case before the dereference below.
    ASSERT_EQ(score.has_value(), c.score.has_value()) << c.name;
    if (score) {
      EXPECT_DOUBLE_EQ(*score, *c.score) << c.name;
    }
  }
}

TEST(Scoring, EmptyBodyIsNotScaledDown) {
  EXPECT_DOUBLE_EQ(*score_search_document({"garden", "notes"}, "garden notes", ""), 25.0);
}

TEST(Scoring, ExactSumsInDoublePrecision) {
  // Three occurrences: 0.5 * (ln 3 + 1), over 1 + 12/4096.
  const double expected = 10.0 + 0.5 * (std::log(3.0) + 1.0) * (1.0 / (12 * 0.000244140625 + 1.0));
  // Exact equality, not DOUBLE_EQ: the result must come out bit for bit as the expression above
  // computes it.
  EXPECT_EQ(*score_search_document({"ab"}, "ab", "abxabxabxxxx"), expected);
}

TEST(Matching, NoteTextIsLowerCasedBeforeTheTest) {
  SearchQuery query;
  query.terms = {"garden"};
  // With no heading, the title is the file name's stem, and the snippet keeps the note's own
  // letter case.
  const auto result = match_search_document(query, "/v/Plants.md", "The GARDEN is green\n");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->title, "Plants");
  EXPECT_GT(result->score, 0);
  EXPECT_EQ(result->snippet, "The GARDEN is green");
  EXPECT_FALSE(match_search_document(query, "/v/Plants.md", "Nothing to see\n"));
}

TEST(Matching, ExcludingFrontmatterSearchesTheBodyOnly) {
  SearchQuery query;
  query.terms = {"secret"};
  const std::string note = "---\ntags: [secret]\n---\nplain body\n";
  // Without exclusion, the frontmatter is searched with the rest of the note, so the tag line
  // matches.
  EXPECT_TRUE(match_search_document(query, "/v/a.md", note));
  query.exclude_frontmatter = true;
  EXPECT_FALSE(match_search_document(query, "/v/a.md", note));
  // An unclosed block is no frontmatter: the whole text is searched.
  EXPECT_TRUE(match_search_document(query, "/v/a.md", "---\ntags: [secret]\nplain body\n"));
}

TEST(Matching, TitleComesFromTheNoteAndCountsForScoring) {
  SearchQuery query;
  query.terms = {"meeting"};
  // The title comes from the heading line rather than the file name.
  const auto result = match_search_document(query, "/v/a.md", "# Weekly Meeting\n\nagenda\n");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->title, "Weekly Meeting");
  // Title piece 10, body "# weekly meeting\n\nagenda\n" holds it once.
  EXPECT_DOUBLE_EQ(result->score, 10.0 + 0.5 / (1 + 25.0 / 4096));
}

}  // namespace
}  // namespace brelto::search
