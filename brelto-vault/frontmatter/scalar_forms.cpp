/*
 * Pure tests that predict, from the text alone, how a YAML core-schema reader would take an
 * unquoted scalar, so the writer can choose when to quote or escape. reads_as_non_text combines
 * the null, boolean, special float and prefixed integer forms with reads_as_float. unsafe_as_plain
 * checks the ends, the first character and the characters YAML will not take raw, the last through
 * contains_escape_needing, which shares needs_escape with the double-quoted writer.
 */
#include "frontmatter/scalar_forms.hpp"


#include <cstdint>

#include "base/text.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace brelto::frontmatter::detail {
namespace {

std::string_view without_sign(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  return text;
}

bool all_of(std::string_view text, bool (*accept)(char)) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!accept(c)) return false;
  }
  return true;
}

bool one_of(std::string_view text, std::initializer_list<std::string_view> forms) {
  for (std::string_view form : forms) {
    if (text == form) return true;
  }
  return false;
}

// Accepts an optional sign, `0`, a lowercase x, o or b, then at least one fitting digit: "-0x1F"
// and "0b101" pass, "0X1F" and "0x" do not.
bool prefixed_integer(std::string_view text) {
  text = without_sign(text);
  if (text.size() < 3 || text[0] != '0') return false;
  std::string_view digits = text.substr(2);
  switch (text[1]) {
    case 'x':
      return all_of(digits, [](char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
    case 'o':
      return all_of(digits, [](char c) { return c >= '0' && c <= '7'; });
    case 'b':
      return all_of(digits, [](char c) { return c == '0' || c == '1'; });
    default:
      return false;
  }
}

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Example: "1.5e3" counts the digits 1 and 5, then the exponent digit 3, and stops at the text's
// end; ".5" and "1." pass, while "." and "1e" fail.
bool reads_as_float(std::string_view text) {
  text = without_sign(text);
  const std::string lowered = ascii_lowercase(text);
  if (lowered == "inf" || lowered == "infinity" || lowered == "nan") return true;
  std::size_t at = 0;
  std::size_t digits = 0;
  while (at < text.size() && is_ascii_digit(text[at])) {
    ++at;
    ++digits;
  }
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && is_ascii_digit(text[at])) {
      ++at;
      ++digits;
    }
  }
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t exponent_digits = 0;
    while (at < text.size() && is_ascii_digit(text[at])) {
      ++at;
      ++exponent_digits;
    }
    if (exponent_digits == 0) return false;
  }
  return at == text.size();
}

bool reads_as_non_text(std::string_view text) {
  if (one_of(text, {"", "~", "null", "Null", "NULL", "true", "True", "TRUE", "false", "False", "FALSE"})) return true;
  // The sign is dropped first, so "-.inf" and "+.NaN" count as well.
  if (one_of(without_sign(text), {".inf", ".Inf", ".INF", ".nan", ".NaN", ".NAN"})) return true;
  return prefixed_integer(text) || reads_as_float(text);
}

bool needs_escape(char32_t c) {
  if (c < 0x20) return c != '\t' && c != '\n';
  return (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFE || c == 0xFFFF;
}

bool unsafe_as_plain(std::string_view text) {
  // The reader trims White_Space (not only blanks) off a plain scalar.
  if (text.empty() || text::trim_white_space(text).size() != text.size()) return true;
  static constexpr std::string_view kIndicators = ",[]{}#&*!|>'\"%@`";
  if (kIndicators.find(text.front()) != std::string_view::npos) return true;
  // `-`, `?` and `:` start a plain scalar only when a non-blank follows.
  if ((text.front() == '-' || text.front() == '?' || text.front() == ':') && (text.size() == 1 || blank(text[1]))) {
    // So "- a" and a lone ":" are unsafe, while "-5" passes this test.
    return true;
  }
  // Line feeds count here because a plain scalar must stay on one line.
  return contains_escape_needing(text, true);
}

bool contains_escape_needing(std::string_view text, bool line_feed_counts) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::optional<char32_t> c = text::next_code_point(text, at);
    if (!c) continue;
    if ((line_feed_counts && *c == '\n') || needs_escape(*c)) return true;
  }
  return false;
}

}  // namespace brelto::frontmatter::detail
