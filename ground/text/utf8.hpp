#pragma once
// UTF-8 bytes: validation, one sequence at a time, decoding, encoding and
// the lossy form where ill-formed bytes become U+FFFD.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/utf8.h>

namespace brelto::text {

// The well-formed sequences of the Unicode standard only: no overlong
// forms, no surrogates, nothing past U+10FFFF, nothing cut short. Sixteen
// bytes per step with SSSE3 when the processor has it.
bool is_utf8(std::string_view bytes);
// The byte-by-byte check (also the reference of the vector one).
bool is_utf8_scalar(std::string_view bytes);

// A length of leading bytes below 0x80, found a block at a time: at most
// the text's whole ASCII prefix, and what follows it starts a character
// (the rest of the prefix, a few bytes, may follow too). Most note text is
// ASCII, so the checks over whole notes skip ahead with it first.
std::size_t ascii_prefix_length(std::string_view bytes);
// Whether every byte is below 0x80.
bool is_ascii(std::string_view bytes);

// Length of the well-formed UTF-8 sequence that starts at `p` (before
// `end`), or 0 when there is none.
inline std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
  const unsigned char lead = p[0];
  if (lead < 0x80) return 1;
  const auto available = static_cast<std::size_t>(end - p);
  auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return available >= 2 && continuation(p[1]) ? 2 : 0;
  if (lead < 0xF0) {
    if (available < 3) return 0;
    const unsigned char second = p[1];
    const bool second_ok = lead == 0xE0   ? (second >= 0xA0 && second <= 0xBF)
                           : lead == 0xED ? (second >= 0x80 && second <= 0x9F)
                                          : continuation(second);
    return second_ok && continuation(p[2]) ? 3 : 0;
  }
  if (lead < 0xF5) {
    if (available < 4) return 0;
    const unsigned char second = p[1];
    const bool second_ok = lead == 0xF0   ? (second >= 0x90 && second <= 0xBF)
                           : lead == 0xF4 ? (second >= 0x80 && second <= 0x8F)
                                          : continuation(second);
    return second_ok && continuation(p[2]) && continuation(p[3]) ? 4 : 0;
  }
  return 0;
}

inline std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  return utf8_sequence_length(p + at, p + text.size());
}

// The byte count a lead byte announces, for stepping through text that is
// already known to be UTF-8 (1 for bytes that cannot start a sequence).
inline std::size_t utf8_lead_length(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  return 1;
}

// The code point starting at `at`; an ill-formed sequence gives U+FFFD and
// a `length` of 1.
char32_t decode_utf8_at(std::string_view text, std::size_t at, std::size_t& length);
// The code point ending at `end`; `start` gets the offset where it begins.
char32_t decode_utf8_before(std::string_view text, std::size_t end, std::size_t& start);

// The code point at `at`, with `at` stepped past it. An ill-formed
// sequence gives nothing and `at` steps past the longest prefix of a valid
// sequence (at least one byte): ICU's reading, one step per replacement
// character the lossy form would write.
inline std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  auto i = static_cast<std::int64_t>(at);
  UChar32 c = 0;
  U8_NEXT(data, i, static_cast<std::int64_t>(text.size()), c);
  at = static_cast<std::size_t>(i);
  if (c < 0) return std::nullopt;
  return static_cast<char32_t>(c);
}

// Appends the UTF-8 form of `c`; U+FFFD for a surrogate or a value past
// U+10FFFF.
void append_utf8(std::string& out, char32_t c);

// Bytes as UTF-8 text, each ill-formed sequence (the longest prefix of a
// valid sequence, or else one byte) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// The same with one U+FFFD for every byte that is not part of a well-formed
// sequence.
std::string utf8_lossy_per_byte(std::string_view bytes);

}  // namespace brelto::text
