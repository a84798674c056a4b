#include "search/search_text.hpp"

#include <cstdint>
#include <cstring>

namespace brelto::search {

namespace {

bool is_ascii_white_space(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }

// The white-space character starting at `at`, as its byte length; 0 when
// the character there is not white space. Only U+0085 and U+00A0 (two
// bytes) and the three-byte characters of the set need decoding.
std::size_t white_space_length_at(std::string_view text, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
  const std::size_t left = text.size() - at;
  if (p[0] < 0x80) return is_ascii_white_space(p[0]) ? 1 : 0;
  if (p[0] == 0xC2) return left >= 2 && (p[1] == 0x85 || p[1] == 0xA0) ? 2 : 0;
  if (left < 3) return 0;
  if (p[0] == 0xE1) return p[1] == 0x9A && p[2] == 0x80 ? 3 : 0;  // U+1680
  if (p[0] == 0xE2) {
    if (p[1] == 0x80) {
      // U+2000..U+200A, U+2028, U+2029, U+202F
      return (p[2] >= 0x80 && p[2] <= 0x8A) || p[2] == 0xA8 || p[2] == 0xA9 || p[2] == 0xAF ? 3 : 0;
    }
    return p[1] == 0x81 && p[2] == 0x9F ? 3 : 0;  // U+205F
  }
  if (p[0] == 0xE3) return p[1] == 0x80 && p[2] == 0x80 ? 3 : 0;  // U+3000
  return 0;
}

// Calls `piece(begin, end)` for every non-empty piece; stops when it
// returns true and says so.
template <class F>
bool for_each_piece(std::string_view text, F piece) {
  std::size_t at = 0;
  std::size_t start = 0;
  while (at < text.size()) {
    const std::size_t space = white_space_length_at(text, at);
    if (space == 0) {
      at += utf8_sequence_length(static_cast<unsigned char>(text[at]));
      continue;
    }
    if (at > start && piece(start, at)) return true;
    at += space;
    start = at;
  }
  if (at > text.size()) at = text.size();
  return at > start && piece(start, at);
}

}  // namespace

bool is_search_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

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

std::size_t char_count(std::string_view text) {
  // Characters are the bytes that do not continue a sequence (10xxxxxx);
  // eight bytes at a time.
  constexpr std::uint64_t high = 0x8080808080808080ULL;
  std::size_t continuations = 0;
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, 8);
    // One bit per continuation byte, moved to the byte's low end; the
    // multiplication adds the eight bytes up into the top one.
    const std::uint64_t ones = ((word & high & ~(word << 1)) >> 7);
    continuations += static_cast<std::size_t>((ones * 0x0101010101010101ULL) >> 56);
  }
  for (; at < text.size(); ++at) continuations += (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  return text.size() - continuations;
}

bool is_char_boundary(std::string_view text, std::size_t at) {
  if (at == 0 || at >= text.size()) return at <= text.size();
  return (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

std::size_t floor_char_boundary(std::string_view text, std::size_t at) {
  if (at >= text.size()) return text.size();
  while (at > 0 && !is_char_boundary(text, at)) --at;
  return at;
}

std::size_t utf8_sequence_length(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  return 1;
}

bool is_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t at = 0;
  while (at < n) {
    const unsigned char lead = p[at];
    if (lead < 0x80) {
      // An ASCII run: sixteen bytes at a time while it lasts.
      ++at;
      while (at + 16 <= n) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, p + at, 8);
        std::memcpy(&b, p + at + 8, 8);
        if (((a | b) & 0x8080808080808080ULL) != 0) break;
        at += 16;
      }
      continue;
    }
    // The well-formed sequences of the Unicode standard: no overlong forms,
    // no surrogates, nothing past U+10FFFF.
    const std::size_t left = n - at;
    if (lead >= 0xC2 && lead <= 0xDF) {
      if (left < 2 || (p[at + 1] & 0xC0) != 0x80) return false;
      at += 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      if (left < 3 || (p[at + 2] & 0xC0) != 0x80) return false;
      const unsigned char second = p[at + 1];
      const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
      const unsigned char top = lead == 0xED ? 0x9F : 0xBF;
      if (second < low || second > top) return false;
      at += 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      if (left < 4 || (p[at + 2] & 0xC0) != 0x80 || (p[at + 3] & 0xC0) != 0x80) return false;
      const unsigned char second = p[at + 1];
      const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
      const unsigned char top = lead == 0xF4 ? 0x8F : 0xBF;
      if (second < low || second > top) return false;
      at += 4;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace brelto::search
