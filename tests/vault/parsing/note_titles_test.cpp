// Note titles: the title heading, the `_title` key and the file name, and
// the file-name stem of a title.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "vault/parsing/note_titles.hpp"

namespace brelto::vault {
namespace {

// Expects `first_h1_heading` to take a title only from the first non-blank line of the body, after
// any closed frontmatter, and only when that line is `#` plus a space plus text. Leading spaces
// are allowed and a trailing `#` is kept. Link and emphasis markup is reduced to its visible text.
// Escaped characters are kept literally. A heading that reduces to nothing, a fenced block, or
// frontmatter with no closing line all give no title.
TEST(FirstH1Heading, TakesOnlyAFirstLineHeading) {
  // `std::nullopt` marks the inputs that must yield no heading at all, not an empty one.
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"\n\n# Project *Plan*\nText", "Project Plan"},
      {"Intro line\n# Heading", std::nullopt},
      {"## Sub", std::nullopt},
      {"#Tag line", std::nullopt},
      {"# ", std::nullopt},
      {"#", std::nullopt},
      {"#\tTab", std::nullopt},
      {"   # Indented", "Indented"},
      {"# Title #", "Title #"},
      {"# [[Some Note|Alias]] and [[Other]]", "Alias and Other"},
      {"# See [docs](guide.md)", "See docs"},
      {"# ~~old~~ new", "old new"},
      {"# Draft [[Unfinished", "Draft Unfinished"},
      {"# snake_case and _private_", "snake_case and private"},
      {"# a\\*b", "a*b"},
      {"# 2*3", "23"},
      {"# `inline code`", "inline code"},
      {"# ** **", std::nullopt},
      {"```\n# Not a title\n```", std::nullopt},
      {"---\n_title: T\n---\n\n# After frontmatter\r\n", "After frontmatter"},
      {"---\nunclosed\n# Heading", std::nullopt},
      {"\xE3\x80\x80# Wide space", "Wide space"},
  };
  for (const auto& [text, heading] : cases) {
    // The input is streamed so a failing case names itself.
    EXPECT_EQ(first_h1_heading(text), heading) << text;
  }
}

// Expects underscores and hyphens to split words, with runs of them collapsing and the ends
// trimmed, so "--a__b--" becomes "A B". Spaces do not split, so only the first word of "meeting
// notes" is capitalised. Dots are kept, and a stem made only of separators, or empty, gives the
// empty string.
TEST(TitleFromFileStem, CapitalisesEachWord) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"my_first-note", "My First Note"},
      {"___", ""},
      {"", ""},
      {"Notes.MD", "Notes.MD"},
      {"\xC3\xBC" "ber_uns", "\xC3\x9C" "ber Uns"},
      {"\xC3\x9F" "-tal", "SS Tal"},
      {"meeting notes", "Meeting notes"},
      {"--a__b--", "A B"},
      {"istanbul", "Istanbul"},
  };
  for (const auto& [stem, title] : cases) {
    EXPECT_EQ(title_from_file_stem(stem), title) << stem;
  }
}

// The heading wins over the `_title` key. With no heading, the key is used exactly as written,
// spaces and asterisks included. An empty key falls through to the file name. Only a lowercase
// ".md" is dropped from the name, so "Notes.MD" and "essay.markdown" keep their endings. "___.md"
// gives an empty title with no further fallback.
TEST(DeriveNoteTitle, PrefersHeadingThenTitleKeyThenFileName) {
  const struct {
    std::optional<std::string> frontmatter_title;
    std::string_view text;
    std::string_view file_name;
    std::string_view title;
  } cases[] = {
      {"Key", "# Heading\n", "file.md", "Heading"},
      {"  Key *as is* ", "Intro\n# Heading", "file.md", "  Key *as is* "},
      {"", "Intro", "my_first-note.md", "My First Note"},
      {std::nullopt, "# ** **", "file.md", "File"},
      {std::nullopt, "", "Notes.MD", "Notes.MD"},
      {std::nullopt, "", "essay.markdown", "Essay.markdown"},
      {std::nullopt, "", "___.md", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(derive_note_title(c.frontmatter_title, c.text, c.file_name), c.title) << c.text;
  }
}

// Reads the frontmatter from the raw text. An empty quoted value counts as no key. A value holding
// a second colon still yields the text after the key. A number is not taken as a title, and a
// heading still beats the key.
TEST(TitleOfNoteText, UsesTheTitleKeyOfTheFrontmatter) {
  EXPECT_EQ(title_of_note_text("---\n_title: From Key\n---\nBody", "file.md"), "From Key");
  EXPECT_EQ(title_of_note_text("---\n_title: \"\"\n---\nBody", "weekly-review.md"), "Weekly Review");
  EXPECT_EQ(title_of_note_text("---\n_title: bad: yaml\n---\nBody", "file.md"), "bad: yaml");
  EXPECT_EQ(title_of_note_text("---\n_title: 42\n---\nBody", "file.md"), "File");
  EXPECT_EQ(title_of_note_text("---\n_title: Key\n---\n# Heading", "file.md"), "Heading");
}

// Expects lowercasing and each run of non-word characters to become one underscore, trimmed at
// both ends. When no word characters remain, as with "" or "!!!", the stem is "untitled".
TEST(TitleToFilenameStem, LowersAndJoinsWordsWithUnderscores) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Weekly Review!", "weekly_review"},
      {"  __Hello--World__ ", "hello_world"},
      {"", "untitled"},
      {"!!!", "untitled"},
      {"\xC3\x9C" "ber uns", "\xC3\xBC" "ber_uns"},
      {"\xE4\xB8\xAD\xE6\x96\x87 2026", "\xE4\xB8\xAD\xE6\x96\x87_2026"},
      {"\xCE\xA3\xCE\x99\xCE\xA3\xCE\xA5\xCE\xA6\xCE\x9F\xCE\xA3", "\xCF\x83\xCE\xB9\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82"},
      {"Caf\xC3\xA9 \xE2\x85\xA0", "caf\xC3\xA9_\xE2\x85\xB0"},
  };
  for (const auto& [title, stem] : cases) {
    EXPECT_EQ(title_to_filename_stem(title), stem) << title;
  }
}

}  // namespace
}  // namespace brelto::vault
