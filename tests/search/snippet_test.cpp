/*
 * Checks search_snippet_text, which picks windows of a note's body around query terms, and the
 * preview and result fields made by unscored_search_hit and match_search_document. A window runs
 * from 60 bytes before a match to 120 bytes after it, or from a line's start up to a byte limit.
 * Its edges move back to character starts, and windows are joined by kEllipsis. Offsets found in
 * the lower-cased text are mapped back to the body.
 */
#include "search/snippet.hpp"

#include <gtest/gtest.h>

#include "search/match.hpp"
#include "vault/parsing/note_titles.hpp"

namespace brelto::search {
namespace {

using Terms = std::vector<std::string>;

const std::string kEllipsis = "\xE2\x80\xA6";

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::string numbered_lines(std::size_t count, const std::map<std::size_t, std::string>& special) {
  std::string text;
  for (std::size_t line = 1; line <= count; ++line) {
    auto it = special.find(line);
    text += it != special.end() ? it->second : "filler line " + std::to_string(line);
    text += '\n';
  }
  return text;
}

TEST(Snippet, OneTermInALongSingleLine) {
  // garden sits at byte 100, so the window runs from 100 - 60 = 40 to 100 + 120 = 220, giving 180
  // bytes.
  const std::string body = repeat("x", 100) + "garden" + repeat("x", 894);
  ASSERT_EQ(body.size(), 1000u);
  EXPECT_EQ(search_snippet_text({"garden"}, body, body), body.substr(40, 180));
}

TEST(Snippet, ALongLineIsCutAfterTheWindowLimit) {
  const std::string third = repeat("y", 300) + "garden" + repeat("y", 194);
  ASSERT_EQ(third.size(), 500u);
  const std::string body = "first\nsecond\n" + third + "\nlast\n";
  // The window starts at the line, so the cut hides the match itself.
  EXPECT_EQ(search_snippet_text({"garden"}, body, body), third.substr(0, 200) + kEllipsis);
  // With two terms the limit is 120 bytes.
  EXPECT_EQ(search_snippet_text({"garden", "absent"}, body, body), third.substr(0, 120) + kEllipsis);
}

TEST(Snippet, WindowsAreChosenForTermsNotYetShown) {
  struct Case {
    const char* name;
    Terms terms;
    std::map<std::size_t, std::string> lines;
    std::vector<std::size_t> shown;  // line numbers, in snippet order
  } cases[] = {
      {"both terms on one line", {"alpha", "beta"}, {{2, "alpha only"}, {5, "alpha and beta"}}, {5}},
      {"a later line adds nothing new", {"alpha", "beta"}, {{2, "alpha only"}, {5, "alpha and beta"}, {9, "beta"}}, {5}},
      {"most occurrences first, shown in text order",
       {"alpha", "beta", "gamma"},
       {{7, "alpha alpha alpha"}, {2, "beta beta"}, {4, "gamma"}},
       {2, 4, 7}},
      {"ties go to the earlier line, three windows at most",
       {"alpha", "beta", "gamma", "delta"},
       {{7, "alpha alpha alpha"}, {2, "beta beta"}, {9, "delta"}, {4, "gamma"}},
       {2, 4, 7}},
      {"more new terms beat more occurrences",
       {"alpha", "beta"},
       {{3, "alpha alpha alpha alpha"}, {6, "alpha beta"}},
       {6}},
      {"one term, one window", {"alpha"}, {{3, "alpha"}, {6, "alpha alpha"}}, {6}},
  };
  // Lines without a special entry read filler line N and hold none of the terms. Windows are
  // picked greedily: most terms not yet shown, then most occurrences, then the earlier line, three
  // at most. They are printed in text order, joined by the ellipsis with a space on each side.
  for (const auto& c : cases) {
    const std::string body = numbered_lines(10, c.lines);
    std::string expected;
    for (const std::size_t line : c.shown) {
      if (!expected.empty()) expected += " " + kEllipsis + " ";
      expected += c.lines.at(line);
    }
    EXPECT_EQ(search_snippet_text(c.terms, body, body), expected) << c.name;
  }
}

TEST(Snippet, WindowEdgesNeverSplitACharacter) {
  // A three-byte character spans the start (p - 60) and another the end
  // (p + 120) of the window; both edges move back to the character start.
  const std::string euro = "\xE2\x82\xAC";
  // The first euro sign spans bytes 39 to 41 and holds the start, 40; the second spans 219 to 221
  // and holds the end, 220. Both edges move back, giving bytes 39 to 218.
  const std::string body = repeat("x", 39) + euro + repeat("x", 58) + "garden" + repeat("x", 113) + euro + repeat("x", 30);
  ASSERT_EQ(body.find("garden"), 100u);
  EXPECT_EQ(search_snippet_text({"garden"}, body, body), body.substr(39, 180));

  // The cut at the window limit falls inside a two-byte character.
  const std::string line = "garden" + repeat("x", 193) + "\xC3\xA9" + repeat("x", 50);
  // A two-byte character sits at bytes 199 and 200, so the cut at 200 moves back to 199 before the
  // ellipsis.
  EXPECT_EQ(search_snippet_text({"garden"}, line + "\n", line + "\n"), line.substr(0, 199) + kEllipsis);
}

TEST(Snippet, MatchOffsetsInTheLowerCasedTextMapBackToTheBody) {
  // Capital I with a dot is two bytes and lower-cases to three, so the
  // match lies 100 bytes further into the lower-cased text than into the
  // body.
  const std::string body = repeat("\xC4\xB0", 100) + " garden " + repeat("y", 200);
  ASSERT_EQ(body.find("garden"), 201u);
  // In the body the match is at 201. 201 - 60 = 141 falls inside a two-byte character and moves
  // back to 140, while 201 + 120 = 321 is already a character start, giving 181 bytes.
  EXPECT_EQ(search_snippet_text({"garden"}, body, body), body.substr(140, 181));
  // A term that starts inside the lower-case form of a character shows
  // that character.
  const std::string dotted = repeat("z", 100) + "\xC4\xB0" + repeat("z", 100);
  // The match falls on the character at byte 100, so the window runs from 40 to the end of the
  // 202-byte body.
  EXPECT_EQ(search_snippet_text({"\xCC\x87"}, dotted, dotted), dotted.substr(40));
}

TEST(Snippet, NothingTrimmed) {
  const std::string body = "intro\n\t  garden here\r\nmore\n";
  // The line ends only at the newline, so its tab, spaces and carriage return all stay in the
  // snippet.
  EXPECT_EQ(search_snippet_text({"garden"}, body, body), "\t  garden here\r");
}

TEST(Preview, FirstCharactersOfTheTextAfterTheFrontmatter) {
  struct Case {
    const char* name;
    std::string note;
    std::string preview;
  } cases[] = {
      {"frontmatter left out, white space collapsed", "---\ntags: [a]\n---\n  Hello\n\nworld  ", "Hello world"},
      {"only frontmatter", "---\ntags: [a]\n---\n", ""},
      {"no frontmatter", "  one   two\tthree\xE3\x80\x80" "four ", "one two three four"},
      {"unclosed block is text", "---\ntitle: x\nbody", "--- title: x body"},
      // 40 words and 39 spaces make 159 characters; the 160th is a space.
      {"160 characters, no ellipsis", repeat("\xC3\xA9\xC3\xA9\xC3\xA9 ", 60), [] {
         // Sixty three-character words cut to the first 160 characters: forty words, each with its
         // trailing space. The count is in characters, so this is 280 bytes.
         std::string out;
         for (int i = 0; i < 40; ++i) out += repeat("\xC3\xA9", 3) + " ";
         return out;
       }()},
  };
  SearchQuery query;
  // The preview leaves frontmatter out whether or not the query excludes it.
  for (bool exclude : {false, true}) {
    query.exclude_frontmatter = exclude;
    for (const auto& c : cases) {
      EXPECT_EQ(unscored_search_hit(query, "/v/n.md", c.note).snippet, c.preview) << c.name;
    }
  }
}

TEST(SearchResultFields, TitlePathTagsAndScore) {
  SearchQuery query;
  query.terms = {"garden"};
  const std::string note = "---\ntags: ['#Work', work, ' home ']\n---\nthe garden\n";
  const auto result = match_search_document(query, "/vault/My Garden.md", note);
  ASSERT_TRUE(result);
  // The title comes from the file name without its extension, and the snippet is the matching body
  // line.
  EXPECT_EQ(result->title, "My Garden");
  EXPECT_EQ(result->path, "/vault/My Garden.md");
  // Tags lose the leading # and the surrounding blanks, and work is dropped as a case duplicate of
  // Work.
  EXPECT_EQ(result->tags, (std::vector<std::string>{"Work", "home"}));
  EXPECT_EQ(result->snippet, "the garden");

  const auto hit = unscored_search_hit(SearchQuery{}, "/vault/plain.md", "no frontmatter\n");
  EXPECT_EQ(hit.score, 0);
  EXPECT_TRUE(hit.tags.empty());
}

TEST(SearchResultFields, FileNameThatIsNotUtf8) {
  const std::string note = "just text\n";
  const std::filesystem::path path = std::string("/vault/bad\xFF" "name.md");
  const auto hit = unscored_search_hit(SearchQuery{}, path, note);
  // The file name is not valid UTF-8, so the title is made as for a note with an empty name, and
  // the reported path has the bad byte replaced.
  EXPECT_EQ(hit.title, vault::title_of_note_text(note, ""));
  EXPECT_NE(hit.title, vault::title_of_note_text(note, "bad-name.md"));
  EXPECT_EQ(hit.path, "/vault/bad\xEF\xBF\xBDname.md");
}

}  // namespace
}  // namespace brelto::search
