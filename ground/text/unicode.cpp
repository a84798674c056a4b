/*
 * Answers White_Space, letter-or-number and case questions about UTF-8 text through ICU. A table
 * of the bytes that can begin a White_Space character lets the length and trimming functions
 * reject most characters by their first byte; they decode with the utf8 helpers only when a marked
 * non-ASCII lead appears. Lowercasing skips ICU when every byte is ASCII, while uppercasing always
 * maps through ICU's root locale.
 */
#include "text/unicode.hpp"

#include <array>
#include <cstdint>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include "text/utf8.hpp"

namespace brelto::text {
namespace {

// The bytes a White_Space character can start with, read from the property
// once: an ASCII byte marked here is white space itself, a lead byte marked
// here is worth decoding. Byte loops then skip the other characters without
// a call.
const std::array<bool, 256>& white_space_starts() {
  // Built once on first use; a static local is initialised once even with concurrent callers. If
  // ICU cannot build the set, every byte from 0x80 up is marked so nothing is rejected early, and
  // ASCII bytes are asked one by one.
  static const std::array<bool, 256> table = [] {
    std::array<bool, 256> starts{};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet set;
    set.applyIntPropertyValue(UCHAR_WHITE_SPACE, 1, status);
    if (U_FAILURE(status)) {
      for (std::size_t b = 0x80; b < starts.size(); ++b) starts[b] = true;
      for (char32_t c = 0; c < 0x80; ++c) starts[c] = u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
      return starts;
    }
    // Each code point in the set is encoded and only its first byte is kept. For example, U+3000
    // encodes as E3 80 80, so E3 is marked.
    for (std::int32_t r = 0; r < set.getRangeCount(); ++r) {
      for (UChar32 c = set.getRangeStart(r); c <= set.getRangeEnd(r); ++c) {
        std::string bytes;
        append_utf8(bytes, static_cast<char32_t>(c));
        starts[static_cast<unsigned char>(bytes[0])] = true;
      }
    }
    return starts;
  }();
  return table;
}

}  // namespace

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

bool is_alphanumeric(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(cp);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Requires at < text.size(). A marked lead only means decoding is worth it, since many other
// characters share that lead, so the decoded code point is checked again. A failed decode reports
// length 1, and the length > 1 test turns that into 0.
std::size_t white_space_length_at(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (!white_space_starts()[byte]) return 0;
  if (byte < 0x80) return 1;
  std::size_t length = 0;
  const char32_t c = decode_utf8_at(text, at, length);
  return length > 1 && is_white_space(c) ? length : 0;
}

std::string_view trim_white_space_start(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t length = white_space_length_at(text, begin);
    if (length == 0) break;
    begin += length;
  }
  return text.substr(begin);
}

// Walks backwards and decides ASCII by the table alone. For other bytes, decode_utf8_before finds
// where the character starts; an ill-formed tail comes back as one byte and stops the trim.
std::string_view trim_white_space_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const auto byte = static_cast<unsigned char>(text[end - 1]);
    if (byte < 0x80) {
      if (!white_space_starts()[byte]) break;
      --end;
      continue;
    }
    std::size_t start = 0;
    const char32_t c = decode_utf8_before(text, end, start);
    if (end - start == 1 || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) { return trim_white_space_end(trim_white_space_start(text)); }

// The ASCII path maps only A..Z and keeps the length. ICU's full mapping may change the byte
// length, so the result is built anew.
std::string unicode_lowercase(std::string_view text) {
  bool ascii = true;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  std::string out;
  if (ascii) {
    out.assign(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  unicode.toUTF8String(out);
  return out;
}

std::string unicode_uppercase(std::string_view text) {
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  unicode.toUpper(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

}  // namespace brelto::text
