/*
 * Byte-level UTF-8 helpers for the keyword search. for_each_piece walks the text once. At each
 * character start it measures white space, skips other characters by their lead byte's length, and
 * hands piece bounds to a callback that may end the walk early. Both splitting and whole-word
 * lookup build on it. Character counting and boundary tests look only at continuation bytes, with
 * an SSE2 path for long texts.
 */
#include "search/search_text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace brelto::search {

namespace {

// Calls `piece(begin, end)` for every non-empty piece; stops when it
// returns true and says so.
template <class F>
bool for_each_piece(std::string_view text, F piece) {
  std::size_t at = 0;
  std::size_t start = 0;
  while (at < text.size()) {
    const std::size_t space = text::white_space_length_at(text, at);
    if (space == 0) {
      // On truncated input a lead byte's length can carry at past the end; the clamp after the
      // loop handles that.
      at += text::utf8_lead_length(static_cast<unsigned char>(text[at]));
      continue;
    }
    if (at > start && piece(start, at)) return true;
    at += space;
    start = at;
  }
  // Pulls at back to the end so the last piece stops at the text's final byte.
  if (at > text.size()) at = text.size();
  return at > start && piece(start, at);
}

}  // namespace

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  for_each_piece(text, [&](std::size_t begin, std::size_t end) {
    pieces.push_back(text.substr(begin, end - begin));
    return false;
  });
  return pieces;
}

bool has_white_space_piece(std::string_view text, std::string_view word) {
  return for_each_piece(text, [&](std::size_t begin, std::size_t end) {
    return end - begin == word.size() && std::memcmp(text.data() + begin, word.data(), word.size()) == 0;
  });
}

// For example, "é" is two bytes with one continuation byte, giving a count of 1.
std::size_t char_count(std::string_view text) {
  // Characters are the bytes that do not continue a sequence (10xxxxxx).
  std::size_t continuations = 0;
  std::size_t at = 0;
#if defined(__SSE2__)
  // As signed bytes, continuation bytes are exactly those below -64. Each
  // lane counts up to 255 blocks before the lanes are added up.
  const __m128i below = _mm_set1_epi8(-64);
  const __m128i zero = _mm_setzero_si128();
  while (text.size() - at >= 16) {
    __m128i lanes = zero;
    // Each lane gains at most 1 per block, so capping at 255 blocks keeps the 8-bit counters from
    // wrapping.
    const std::size_t blocks = std::min<std::size_t>((text.size() - at) / 16, 255);
    for (std::size_t i = 0; i < blocks; ++i, at += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
      // The compare yields -1 in continuation lanes, and subtracting it adds 1.
      lanes = _mm_sub_epi8(lanes, _mm_cmplt_epi8(bytes, below));
    }
    // Summing absolute differences against zero adds each 8-byte half into a 16-bit field, at
    // positions 0 and 4.
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    continuations += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                     static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; at < text.size(); ++at) continuations += (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  return text.size() - continuations;
}

bool is_char_boundary(std::string_view text, std::size_t at) {
  // Offset 0 and the end count as boundaries; any offset past the end does not.
  if (at == 0 || at >= text.size()) return at <= text.size();
  return (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

std::size_t floor_char_boundary(std::string_view text, std::size_t at) {
  if (at >= text.size()) return text.size();
  while (at > 0 && !is_char_boundary(text, at)) --at;
  return at;
}

}  // namespace brelto::search
