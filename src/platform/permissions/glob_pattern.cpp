/*
 * Compiles glob patterns into a token list once and matches texts against it. compile splits the
 * pattern into code points, collapses runs of stars into one and turns bracket expressions into
 * inclusive ranges. matches splits the text the same way, then walks tokens and characters
 * together, backing up only to the most recent star. token_matches tests one non-star token
 * against one character.
 */
#include "platform/permissions/glob_pattern.hpp"

#include <optional>

#include "text/utf8.hpp"

namespace brelto::platform {

namespace {

// One code point of `text` at `at`; an ill-formed byte stands for itself.
char32_t next_glob_char(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  // Whatever next_code_point does to at on failure, at ends up exactly one byte past start. The
  // stray byte itself becomes a code point of the same number.
  if (std::optional<char32_t> c = text::next_code_point(text, at)) return *c;
  at = start + 1;
  return static_cast<unsigned char>(text[start]);
}

std::vector<char32_t> glob_chars(std::string_view text) {
  std::vector<char32_t> chars;
  chars.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) chars.push_back(next_glob_char(text, at));
  return chars;
}

}  // namespace

Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  GlobPattern compiled;
  compiled.text_ = std::string(pattern);
  const std::vector<char32_t> chars = glob_chars(pattern);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    Token token;
    if (c == U'*') {
      // A run of stars is one star.
      if (!compiled.tokens_.empty() && compiled.tokens_.back().kind == Token::Kind::AnyRun) continue;
      token.kind = Token::Kind::AnyRun;
    } else if (c == U'?') {
      token.kind = Token::Kind::AnyOne;
    } else if (c == U'[') {
      token.kind = Token::Kind::Class;
      std::size_t j = i + 1;
      // A '!' negates only when it directly follows '['; anywhere else in the class it is an
      // ordinary member.
      if (j < chars.size() && chars[j] == U'!') {
        token.negated = true;
        ++j;
      }
      // A ']' right after the opening stands for itself.
      bool first = true;
      // The first member is taken even when it is ']'. Example: "[]a]" is a class of ']' and 'a'.
      for (; j < chars.size() && (first || chars[j] != U']'); ++j, first = false) {
        char32_t low = chars[j];
        char32_t high = low;
        // A '-' forms a range only when a member other than ']' follows it. Example: "[a-]" holds
        // 'a' and '-'.
        if (j + 2 < chars.size() && chars[j + 1] == U'-' && chars[j + 2] != U']') {
          high = chars[j + 2];
          j += 2;
          // A reversed range such as "[z-a]" fails compilation instead of matching nothing.
          if (high < low) return fail("invalid range in pattern " + std::string(pattern));
        }
        token.ranges.push_back({low, high});
      }
      // Running off the end means no closing ']' was found. Otherwise j stops on that ']', and
      // setting i to j below moves the outer loop past the class.
      if (j >= chars.size()) return fail("unclosed character class in pattern " + std::string(pattern));
      if (token.ranges.empty()) return fail("empty character class in pattern " + std::string(pattern));
      i = j;
    } else {
      token.kind = Token::Kind::Literal;
      token.literal = c;
    }
    compiled.tokens_.push_back(std::move(token));
  }
  return compiled;
}

bool GlobPattern::token_matches(const Token& token, char32_t c) const {
  switch (token.kind) {
    case Token::Kind::Literal:
      return token.literal == c;
    case Token::Kind::AnyOne:
      return true;
    case Token::Kind::Class: {
      bool in = false;
      // A character is in the class when any of its ranges holds it, and the != flips the answer
      // for "[!...]". Example: "[!a-c]" against 'b' gives in = true and negated = true, so the
      // result is false.
      for (const Range& range : token.ranges) in = in || (c >= range.first && c <= range.last);
      return in != token.negated;
    }
    case Token::Kind::AnyRun:
      break;
  }
  // matches never passes a star token here; it checks for stars before calling.
  return false;
}

bool GlobPattern::matches(std::string_view text) const {
  const std::vector<char32_t> chars = glob_chars(text);
  // Greedy match with one back-track point: the last star seen. Linear in
  // practice, never exponential.
  std::size_t t = 0;
  std::size_t c = 0;
  std::optional<std::size_t> star_token;
  std::size_t star_char = 0;
  while (c < chars.size()) {
    // A star first matches nothing: record where it stands and try the next token against the same
    // character.
    if (t < tokens_.size() && tokens_[t].kind == Token::Kind::AnyRun) {
      star_token = t++;
      star_char = c;
    } else if (t < tokens_.size() && token_matches(tokens_[t], chars[c])) {
      ++t;
      ++c;
    } else if (star_token) {
      t = *star_token + 1;
      c = ++star_char;
    } else {
      return false;
    }
  }
  while (t < tokens_.size() && tokens_[t].kind == Token::Kind::AnyRun) ++t;
  return t == tokens_.size();
}

}  // namespace brelto::platform
