#pragma once
// Glob patterns over window labels and URLs: "*" any run of characters
// (the empty run and path separators included), "?" one character,
// "[abc]", "[a-z]", "[!a-z]" a class; every other character matches
// itself, letter case significant. A pattern matches the whole text.
// Characters are code points; text that is not UTF-8 is taken byte by byte.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace brelto::platform {

class GlobPattern {
 public:
  // Fails on an unclosed class or an empty one.
  static Result<GlobPattern> compile(std::string_view pattern);

  bool matches(std::string_view text) const;
  const std::string& text() const { return text_; }

 private:
  struct Range {
    char32_t first;
    char32_t last;
  };
  struct Token {
    enum class Kind { Literal, AnyOne, AnyRun, Class } kind;
    char32_t literal = 0;
    bool negated = false;
    std::vector<Range> ranges;
  };

  bool token_matches(const Token& token, char32_t c) const;

  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace brelto::platform
