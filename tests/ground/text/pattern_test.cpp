// The pattern engine: Unicode classes and flags, the order and spacing of
// matches, groups that take no part, literal escapes, and what a bad
// pattern or bad text gives.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "text/pattern.hpp"

namespace brelto::text {
namespace {

Pattern compiled(std::string_view source) {
  auto pattern = Pattern::compile(source);
  EXPECT_TRUE(pattern) << source << ": " << (pattern ? "" : pattern.error());
  // A pattern that matches nothing stands in for one that did not compile.
  if (!pattern) return std::move(*Pattern::compile("(*FAIL)"));
  return std::move(*pattern);
}

// Every match's whole text, in order.
std::vector<std::string> all_matches(std::string_view source, std::string_view text) {
  std::vector<std::string> found;
  compiled(source).for_each_match(text, [&](const PatternMatch& match) {
    found.emplace_back(match.whole().in(text));
    return true;
  });
  return found;
}

// Group `group` of every match; "<none>" where it took no part.
std::vector<std::string> group_texts(std::string_view source, std::string_view text, std::size_t group) {
  std::vector<std::string> found;
  compiled(source).for_each_match(text, [&](const PatternMatch& match) {
    found.emplace_back(match.groups.at(group) ? std::string(match.groups[group]->in(text)) : "<none>");
    return true;
  });
  return found;
}

using Texts = std::vector<std::string>;

TEST(TextPattern, ClassesAndFlagsAreUnicodeAware) {
  const struct Case {
    std::string pattern;
    std::string text;
    Texts expected;
  } cases[] = {
      // \s takes no-break space, ideographic space and the line separator.
      {R"(a\sb)", "a\u00A0b a\u3000b a\u2028b a\u200Bb", {"a\u00A0b", "a\u3000b", "a\u2028b"}},
      {R"(\S+)", "\u00E9t\u00E9\u3000\u65E5\u672C", {"\u00E9t\u00E9", "\u65E5\u672C"}},
      // \b sees letters of every script as word characters.
      {R"(\b\w+\b)", "\u00FCber caf\u00E9 \u0436\u0443\u043A", {"\u00FCber", "caf\u00E9", "\u0436\u0443\u043A"}},
      {R"(\bsrc)", "\u00E9src src xsrc", {"src"}},
      // (?i) folds beyond ASCII.
      {"(?i)\u00E9t\u00E9", "\u00C9T\u00C9 \u00E9t\u00E9", {"\u00C9T\u00C9", "\u00E9t\u00E9"}},
      {R"((?i)straße)", "STRASSE Straße STRAẞE", {"Straße", "STRAẞE"}},
      {R"((?i)src)", "SRC Src", {"SRC", "Src"}},
      // Without (?m), ^ is the start of the text only.
      {R"(^\[x\])", "[x]\n[x]\n", {"[x]"}},
      {R"((?m)^\[x\])", "[x]\n [x]\n[x]", {"[x]", "[x]"}},
      {R"((?m)^\s{0,3}\[x\])", "   [x]\n    [x]\n", {"   [x]"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(all_matches(c.pattern, c.text), c.expected) << c.pattern << " over " << c.text;
  }
}

TEST(TextPattern, MatchesRunLeftToRightWithoutOverlapAndLeftmostFirst) {
  const struct Case {
    std::string pattern;
    std::string text;
    Texts expected;
  } cases[] = {
      // The first alternative that matches wins, not the longest.
      {"ab|abc", "abcabc", {"ab", "ab"}},
      {"a|ab", "ab", {"a"}},
      {"aa", "aaaaa", {"aa", "aa"}},
      {R"(\[\[([^\]]+))", "[[a]] [[b", {"[[a", "[[b"}},
      // Empty matches advance by one character, multi-byte ones whole.
      {"x*", "\u00E9x\u00E9", {"", "x", "", ""}},
      {"", "\u65E5\u672C", {"", "", ""}},
      {"a*", "baa", {"", "aa", ""}},
      {"z", "", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(all_matches(c.pattern, c.text), c.expected) << c.pattern << " over " << c.text;
  }
}

TEST(TextPattern, OffsetsAreBytesOfTheSearchedText) {
  const std::string text = "\u65E5 [[\u00E9]]";
  std::vector<GroupSpan> spans;
  compiled(R"(\[\[([^\]]+))").for_each_match(text, [&](const PatternMatch& match) {
    spans.push_back(match.whole());
    spans.push_back(*match.groups[1]);
    return true;
  });
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].begin, 4u);
  EXPECT_EQ(spans[0].end, 8u);
  EXPECT_EQ(spans[1].begin, 6u);
  EXPECT_EQ(spans[1].in(text), "\u00E9");
}

TEST(TextPattern, GroupsThatTookNoPartAreAbsent) {
  EXPECT_EQ(compiled("(a)|(b)(c)?").group_count(), 3u);
  EXPECT_EQ(group_texts("(a)|(b)(c)?", "a b bc", 1), (Texts{"a", "<none>", "<none>"}));
  EXPECT_EQ(group_texts("(a)|(b)(c)?", "a b bc", 2), (Texts{"<none>", "b", "b"}));
  // A trailing group that took no part, and one that matched empty.
  EXPECT_EQ(group_texts("(a)|(b)(c)?", "a b bc", 3), (Texts{"<none>", "<none>", "c"}));
  EXPECT_EQ(group_texts("x(y*)", "x xy", 1), (Texts{"", "y"}));
  EXPECT_EQ(compiled("plain").group_count(), 0u);
}

TEST(TextPattern, TheVisitorStopsTheSearch) {
  int seen = 0;
  compiled("a").for_each_match("aaaa", [&](const PatternMatch&) { return ++seen < 2; });
  EXPECT_EQ(seen, 2);
}

TEST(TextPattern, MatchesAnywhere) {
  EXPECT_TRUE(compiled(R"(\d)").matches_anywhere("ab1"));
  EXPECT_FALSE(compiled(R"(\d)").matches_anywhere("abc"));
  EXPECT_TRUE(compiled("^$").matches_anywhere(""));
}

TEST(TextPattern, EscapedTextMatchesOnlyItself) {
  const std::vector<std::string> texts = {
      "C++ (notes)", "a.b*c?", "[[x|y]]#z", "$^{}\\", "tab\there\nline", "caf\u00E9 \u65E5\u672C", "a-b_c d/e",
      std::string("nul\0byte", 8), "(?i)x", R"(\Q\E)",
  };
  for (const auto& text : texts) {
    const std::string escaped = Pattern::escape(text);
    const Pattern pattern = compiled(escaped);
    EXPECT_EQ(all_matches(escaped, "<" + text + ">" + text), (Texts{text, text})) << text;
    EXPECT_TRUE(pattern.matches_anywhere(text)) << text;
    EXPECT_EQ(pattern.group_count(), 0u) << text;
  }
  EXPECT_EQ(Pattern::escape("a.b c\u00E9"), "a\\.b\\ c\u00E9");
  EXPECT_EQ(Pattern::escape("Az09"), "Az09");
  // The literal does not match what its special characters would.
  EXPECT_FALSE(compiled(Pattern::escape("a.c")).matches_anywhere("abc"));
  EXPECT_FALSE(compiled(Pattern::escape("x+")).matches_anywhere("xx"));
}

TEST(TextPattern, ABadPatternNamesItsOffset) {
  auto pattern = Pattern::compile("ab(c");
  ASSERT_FALSE(pattern);
  EXPECT_NE(pattern.error().find("offset 4"), std::string::npos) << pattern.error();
  EXPECT_FALSE(Pattern::compile("[z-a]"));
  EXPECT_FALSE(Pattern::compile("\xFF"));
}

TEST(TextPattern, TextThatIsNotUtf8MatchesNothing) {
  const Pattern pattern = compiled("a");
  EXPECT_EQ(all_matches("a", "a\xFF" "a"), Texts{});
  EXPECT_FALSE(pattern.matches_anywhere("a\xC3"));
}

TEST(TextPattern, RunawayBacktrackingStopsAtTheLimit) {
  // Exponential on this text; the search gives up instead of hanging.
  const std::string text = std::string(40, 'a') + "!";
  EXPECT_EQ(all_matches("(a+)+$", text), Texts{});
  EXPECT_FALSE(compiled("(a+)+$").matches_anywhere(text));
  // The caller learns that the search ended short, not that nothing matched.
  const auto visit_all = [](const PatternMatch&) { return true; };
  EXPECT_FALSE(compiled("(a+)+$").for_each_match(text, visit_all));
  EXPECT_TRUE(compiled("a").for_each_match(text, visit_all));
  EXPECT_TRUE(compiled("z").for_each_match(text, visit_all));
}

TEST(TextPattern, APatternIsSharedByThreads) {
  const Pattern pattern = compiled(R"(\w+)");
  std::vector<std::thread> threads;
  std::vector<int> counts(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        pattern.for_each_match("one two \u00FCber", [&](const PatternMatch&) {
          ++counts[t];
          return true;
        });
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counts, (std::vector<int>(4, 600)));
}

}  // namespace
}  // namespace brelto::text
