/*
 * UTF-8 helpers built on ICU macros: decoding forward and backward, encoding, white-space and
 * alphanumeric tests, trimming and upper-casing. Ill-formed input decodes as U+FFFD one byte at a
 * time, so forward and backward scans always move.
 */
#include "vault/parsing/unicode_text.hpp"

#include <cstdint>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace brelto::vault::detail {

char32_t decode_utf8_at(std::string_view text, std::size_t at, std::size_t& length) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto size = static_cast<std::int32_t>(text.size());
  auto index = static_cast<std::int32_t>(at);
  UChar32 c = 0;
  U8_NEXT(bytes, index, size, c);
  length = static_cast<std::size_t>(index) - at;
  // For an ill-formed sequence the length is forced to 1, so callers step past a single byte.
  if (c < 0) {
    length = 1;
    return 0xFFFD;
  }
  return static_cast<char32_t>(c);
}

char32_t decode_utf8_before(std::string_view text, std::size_t end, std::size_t& start) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto index = static_cast<std::int32_t>(end);
  UChar32 c = 0;
  U8_PREV(bytes, 0, index, c);
  start = static_cast<std::size_t>(index);
  if (c < 0) {
    // The backward decoder likewise steps back one byte on an ill-formed sequence.
    start = end - 1;
    return 0xFFFD;
  }
  return static_cast<char32_t>(c);
}

void append_utf8(std::string& out, char32_t c) {
  char buffer[4];
  std::int32_t length = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), length, 4, static_cast<UChar32>(c), error);
  // A value that cannot be encoded, such as a surrogate or one above 0x10FFFF, is written as
  // U+FFFD.
  if (error) {
    out += "\xEF\xBF\xBD";
    return;
  }
  out.append(buffer, static_cast<std::size_t>(length));
}

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

bool is_alphanumeric(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  // The Alphabetic property, or the number categories Nd, Nl and No, so "²" counts as
  // alphanumeric.
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(cp);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string_view trim_white_space_start(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length = 0;
    const auto byte = static_cast<unsigned char>(text[begin]);
    // ASCII bytes are tested directly, without decoding.
    if (byte < 0x80) {
      if (!is_white_space(byte)) break;
      ++begin;
      continue;
    }
    const char32_t c = decode_utf8_at(text, begin, length);
    // A length of 1 on a non-ASCII byte marks ill-formed input; trimming stops there and keeps the
    // byte.
    if (length == 1 || !is_white_space(c)) break;
    begin += length;
  }
  return text.substr(begin);
}

std::string_view trim_white_space_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const auto byte = static_cast<unsigned char>(text[end - 1]);
    if (byte < 0x80) {
      if (!is_white_space(byte)) break;
      --end;
      continue;
    }
    std::size_t start = 0;
    const char32_t c = decode_utf8_before(text, end, start);
    // The same rule as at the start: an ill-formed byte ends the trim.
    if (end - start == 1 || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) { return trim_white_space_end(trim_white_space_start(text)); }

std::string unicode_uppercase(std::string_view text) {
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  // The root locale applies no language-specific rules; the mapping is full, so "ß" becomes "SS".
  unicode.toUpper(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

}  // namespace brelto::vault::detail
