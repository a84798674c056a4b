/*
 * Trims leading and trailing Unicode white space from UTF-8 text by decoding one sequence at a
 * time. decode_at validates a sequence and reports its byte length, and is_white_space tests the
 * code point. trim_white_space walks forward from the front and backward from the back, stopping
 * at the first invalid or non-white sequence, and returns a view into the input.
 */
#include "app_config/white_space.hpp"

#include <cstddef>
#include <cstdint>

namespace brelto::app_config {
namespace {

// Above 0x10FFFF, so it never equals a code point that decode_at accepts.
constexpr char32_t kInvalid = 0xFFFFFFFF;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes the sequence starting at text[at]; `length` gets its byte count.
// Gives kInvalid for a malformed, overlong or surrogate sequence.
char32_t decode_at(std::string_view text, std::size_t at, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  char32_t value = 0;
  char32_t minimum = 0;
  // Every failure path resets length to 1.
  length = 1;
  if (lead < 0x80) return lead;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    return kInvalid;
  }
  // A sequence cut short by the end of the text is invalid.
  if (at + length > text.size()) {
    length = 1;
    return kInvalid;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if (!is_continuation(byte)) {
      length = 1;
      return kInvalid;
    }
    value = (value << 6) | (byte & 0x3F);
  }
  // The minimum check rejects overlong forms: C0 80 decodes to 0, below the two-byte minimum 0x80.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    length = 1;
    return kInvalid;
  }
  return value;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length = 0;
    const char32_t c = decode_at(text, begin, length);
    if (c == kInvalid || !is_white_space(c)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the lead byte of the last sequence (at most three
    // continuation bytes before it).
    std::size_t start = end - 1;
    // For "a\xC2\xA0" with end 3, start moves from 2 to the lead byte at 1; the sequence decodes
    // as U+00A0 with length 2, and since 1 + 2 equals end, end becomes 1.
    while (start > begin && end - start < 4 && is_continuation(static_cast<unsigned char>(text[start]))) {
      --start;
    }
    std::size_t length = 0;
    const char32_t c = decode_at(text, start, length);
    // A decoded length that does not reach end means stray continuation bytes, which stop the
    // trim.
    if (c == kInvalid || start + length != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace brelto::app_config
