// Window-label and URL patterns: whole-text matches, case kept, stars over
// separators, classes.

#include "platform/permissions/glob_pattern.hpp"

#include <gtest/gtest.h>

#include <string>

namespace brelto::platform {
namespace {

// One row of the matcher table: the pattern, the text it is tried against, and whether it should
// match.
struct GlobCase {
  const char* pattern;
  std::string text;
  bool matches;
};

class GlobMatch : public ::testing::TestWithParam<GlobCase> {};

// The ASSERT stops the case with the compile error text before matches is called on a failed
// result.
TEST_P(GlobMatch, MatchesTheWholeText) {
  const GlobCase& c = GetParam();
  auto pattern = GlobPattern::compile(c.pattern);
  ASSERT_TRUE(pattern) << pattern.error();
  EXPECT_EQ(pattern->matches(c.text), c.matches) << c.pattern << " against " << c.text;
}

// Matching covers the whole text and is case-sensitive: "main" fails on "main2", "xmain" and
// "MAIN". A star spans zero or more characters, including "/" and "\", so "note-*" matches
// "note-". A "?" takes exactly one character, so "ab" fails. A "]" right after "[" is a literal
// member, and "!" negates a class.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlobMatch,
    ::testing::Values(GlobCase{"main", "main", true}, GlobCase{"main", "MAIN", false},
                      GlobCase{"main", "main2", false}, GlobCase{"main", "xmain", false},
                      GlobCase{"main", "", false}, GlobCase{"note-*", "note-", true},
                      GlobCase{"note-*", "note-17", true}, GlobCase{"note-*", "note-a/b\\c", true},
                      GlobCase{"note-*", "Note-1", false}, GlobCase{"note-*", "note", false},
                      GlobCase{"file-*", "file", false}, GlobCase{"file-*", "file-x", true},
                      GlobCase{"*", "", true}, GlobCase{"**", "anything/at/all", true},
                      GlobCase{"a*b*c", "abc", true}, GlobCase{"a*b*c", "aXbYbZc", true},
                      GlobCase{"a*b*c", "aXbYcZ", false}, GlobCase{"?", "\xc3\xa9", true},
                      GlobCase{"?", "ab", false}, GlobCase{"n?te", "note", true},
                      GlobCase{"[abc]x", "bx", true}, GlobCase{"[a-c]x", "dx", false},
                      GlobCase{"[!a-c]x", "dx", true}, GlobCase{"[]]", "]", true},
                      GlobCase{"https://*", "https://example.com/a?b", true},
                      GlobCase{"https://*", "http://example.com", false},
                      GlobCase{"mailto:*", "mailto:someone@example.com", true},
                      GlobCase{"tel:*", "TEL:123", false}));

// An unclosed class, or a range whose ends are reversed such as z-a, fails to compile rather than
// matching literally.
TEST(GlobPattern, RefusesBrokenClasses) {
  for (const char* broken : {"[", "[abc", "[!", "[z-a]"}) {
    EXPECT_FALSE(GlobPattern::compile(broken)) << broken;
  }
}

// The text has no "b", so the answer is false. Trying every split of the text among twelve stars
// would grow far too fast for the test to finish.
TEST(GlobPattern, ManyStarsStayFast) {
  // Back-tracking over every star would take forever here.
  auto pattern = GlobPattern::compile("*a*a*a*a*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(pattern);
  EXPECT_FALSE(pattern->matches(std::string(4000, 'a')));
}

}  // namespace
}  // namespace brelto::platform
