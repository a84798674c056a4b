// Inline Markdown removal: the five patterns checked against PCRE2 on
// generated texts, and the character rules after them.

#include <gtest/gtest.h>

// Must be defined before pcre2.h is included to select the 8-bit code-unit API.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "vault/parsing/inline_markdown.hpp"

namespace brelto::vault {
namespace {

// \S as any character without the White_Space property.
#define NOT_SPACE "[^\\x{9}-\\x{D}\\x{20}\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}]"

// Holds one compiled PCRE2 pattern. UTF and UCP make character classes work on Unicode code
// points, and DOLLAR_ENDONLY lets $ match only at the very end of the subject.
class Pattern {
 public:
  // On a compile error, code_ stays null and valid() reports it. The error code and offset are not
  // looked at.
  explicit Pattern(const char* source) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source), PCRE2_ZERO_TERMINATED,
                              PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY, &error, &offset, nullptr));
  }
  bool valid() const { return code_ != nullptr; }

  // Every match replaced by its first group.
  std::string replace_all(const std::string& text) const {
    // The buffer starts 16 bytes larger than the text. With OVERFLOW_LENGTH, a NOMEMORY result
    // sets length to the size needed, so the loop resizes and substitutes again. On success,
    // length is the size of the result.
    std::string out(text.size() + 16, '\0');
    for (;;) {
      PCRE2_SIZE length = out.size();
      const int rc = pcre2_substitute(code_.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                                      PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH, nullptr, nullptr,
                                      reinterpret_cast<PCRE2_SPTR>("$1"), 2,
                                      reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
      if (rc == PCRE2_ERROR_NOMEMORY) {
        out.resize(length);
        continue;
      }
      // Any other error returns a marker text, which then fails the comparison.
      if (rc < 0) return "<pcre2 error>";
      out.resize(length);
      return out;
    }
  }

 private:
  struct Free {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
  };
  std::unique_ptr<pcre2_code, Free> code_;
};

// Applies the five patterns in sequence, each to the previous result: strikethrough, Markdown
// links, aliased wikilinks (the alias kept), plain wikilinks, then an unclosed wikilink at the
// end. The static array compiles them once.
std::string reference_patterns(const std::string& text) {
  static const Pattern patterns[] = {
      Pattern("~~(" NOT_SPACE "[^~]*" NOT_SPACE "|" NOT_SPACE ")~~"),
      Pattern(R"(\[([^\]]+)\]\([^)]+\))"),
      Pattern(R"(\[\[[^|\]]+\|([^\]]+)\]\])"),
      Pattern(R"(\[\[([^\]]+)\]\])"),
      Pattern(R"(\[\[([^\]]*)$)"),
  };
  std::string step = text;
  for (const auto& pattern : patterns) {
    EXPECT_TRUE(pattern.valid());
    step = pattern.replace_all(step);
  }
  return step;
}

// A differential test against PCRE2. Random texts of 0 to 24 fragments are built from markup
// characters, white space and several multi-byte UTF-8 fragments. The fixed seed makes any failure
// repeatable, and ASSERT stops at the first mismatch and prints its text.
TEST(InlineMarkdownPatterns, MatchPcre2OnGeneratedTexts) {
  const std::vector<std::string> fragments = {"~", "~~", "[", "[[", "]", "]]", "(", ")", "|", "a", "b",
                                           " ", "\n", "\xC3\xA9", "\xE3\x80\x80", "\xC2\xA0", "\xC2\x85"};
  std::mt19937 random(20240305);
  std::uniform_int_distribution<std::size_t> pick(0, fragments.size() - 1);
  std::uniform_int_distribution<int> length(0, 24);
  for (int round = 0; round < 30'000; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += fragments[pick(random)];
    ASSERT_EQ(detail::apply_inline_markdown_patterns(text), reference_patterns(text)) << text;
  }
}

TEST(InlineMarkdownPatterns, KeepTheVisibleText) {
  // Strikethrough content must start and end with a non-space, so "~~ x~~" stays as written. The
  // last case shows that a line end after an unclosed "[[x]" keeps it.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"~~old~~ new", "old new"},
      {"~~ x~~", "~~ x~~"},
      {"~~~x~~", "~x"},
      {"See [docs](guide.md)", "See docs"},
      {"[[Some Note|Alias]] and [[Other]]", "Alias and Other"},
      {"Draft [[Unfinished", "Draft Unfinished"},
      {"[[a]] then [[open", "a then open"},
      {"[[x]\n", "[[x]\n"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(detail::apply_inline_markdown_patterns(text), expected) << text;
  }
}

TEST(StripInlineMarkdown, DropsMarksAndKeepsInnerUnderscores) {
  // Emphasis marks are dropped even between digits, and a backslash keeps the mark after it as
  // text. A backslash before other characters stays. An underscore is kept only between word
  // characters, non-ASCII ones included.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Project *Plan*", "Project Plan"},
      {"snake_case and _private_", "snake_case and private"},
      {"a\\*b", "a*b"},
      {"a\\_b \\`c\\`", "a_b `c`"},
      {"2*3", "23"},
      {"`code`", "code"},
      {"back\\slash\\", "back\\slash\\"},
      {"\\\\*", "\\*"},
      {"caf\xC3\xA9_cr\xC3\xA8me", "caf\xC3\xA9_cr\xC3\xA8me"},
      {"x__y", "x_y"},  // the dropped first underscore leaves x as the last character written
      {"x_\xE4\xB8\xAD", "x_\xE4\xB8\xAD"},
      {"**bold**_", "bold"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(strip_inline_markdown(text), expected) << text;
  }
}

TEST(StripInlineMarkdown, StaysLinearOnUnclosedBrackets) {
  // Each "[[a|b " opens a link that never closes. 50,000 of them would take quadratic time if
  // every opening bracket rescanned the rest of the text.
  std::string text;
  for (int i = 0; i < 50'000; ++i) text += "[[a|b ";
  EXPECT_EQ(strip_inline_markdown(text).size(), text.size() - 2);  // only the final open link loses its brackets
}

}  // namespace
}  // namespace brelto::vault
