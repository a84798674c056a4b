/*
 * Validates, measures, decodes and repairs UTF-8 bytes. is_utf8 skips the ASCII prefix found by
 * ascii_prefix_length. It then uses either the byte-by-byte check or, on x86 with SSSE3 and at
 * least sixteen bytes left, a validator that classifies byte pairs with three shuffle tables and
 * gathers errors until finish. Single code points are decoded with ICU's U8_NEXT and U8_PREV,
 * yielding U+FFFD for bad input. The lossy converters use their own sequence check and copy each
 * well-formed run in one append.
 */
#include "text/utf8.hpp"

#include <cstdint>
#include <cstring>

#include <unicode/utf8.h>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define BRELTO_TEXT_SSSE3 1
#endif

namespace brelto::text {
// After an ASCII byte, two unaligned 64-bit loads test sixteen bytes at a time; memcpy avoids
// alignment and aliasing trouble. A chunk with any high bit ends the fast loop, and the outer loop
// resumes byte by byte at that chunk's start.
bool is_utf8_scalar(std::string_view bytes) {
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
    const std::size_t length = utf8_sequence_length(p + at, p + n);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

#if defined(BRELTO_TEXT_SSSE3)

namespace {

// The lookup-table method: every pair of adjacent bytes is classified by
// the high nibble of the first, its low nibble and the high nibble of the
// second; each bit below marks one kind of error, and a pair is wrong when
// all three tables agree on a bit. Sequences of three and four bytes are
// checked by where their continuation bytes must be.
constexpr std::uint8_t kTooShort = 1 << 0;   // lead then no continuation
constexpr std::uint8_t kTooLong = 1 << 1;    // ASCII then continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;  // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;   // F4 90.., F5..
constexpr std::uint8_t kSurrogate = 1 << 4;  // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;  // C0, C1
constexpr std::uint8_t kTooLarge1000 = 1 << 6;
constexpr std::uint8_t kOverlong4 = 1 << 6;  // F0 80..8F
constexpr std::uint8_t kTwoConts = 1 << 7;   // continuation then continuation
// Set in every first_low entry, so these three errors are decided by first_high and second_high
// alone.
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

// b0 lands in the lowest lane, so a nibble used as a _mm_shuffle_epi8 index selects the argument
// of that number.
__attribute__((target("ssse3"))) inline __m128i table(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2,
                                                      std::uint8_t b3, std::uint8_t b4, std::uint8_t b5,
                                                      std::uint8_t b6, std::uint8_t b7, std::uint8_t b8,
                                                      std::uint8_t b9, std::uint8_t b10, std::uint8_t b11,
                                                      std::uint8_t b12, std::uint8_t b13, std::uint8_t b14,
                                                      std::uint8_t b15) {
  return _mm_setr_epi8(static_cast<char>(b0), static_cast<char>(b1), static_cast<char>(b2), static_cast<char>(b3),
                       static_cast<char>(b4), static_cast<char>(b5), static_cast<char>(b6), static_cast<char>(b7),
                       static_cast<char>(b8), static_cast<char>(b9), static_cast<char>(b10), static_cast<char>(b11),
                       static_cast<char>(b12), static_cast<char>(b13), static_cast<char>(b14),
                       static_cast<char>(b15));
}

// Holds state between 16-byte blocks. error accumulates flagged bytes, previous lets the checks
// look back across the block boundary, and previous_incomplete flags a sequence left open at the
// block's end. Blocks must be added in text order, and finish is called after the last one.
struct Validator {
  __m128i first_high;
  __m128i first_low;
  __m128i second_high;
  __m128i incomplete_limits;
  __m128i error = _mm_setzero_si128();
  __m128i previous = _mm_setzero_si128();
  __m128i previous_incomplete = _mm_setzero_si128();

  __attribute__((target("ssse3"))) Validator()
      : first_high(table(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts,
                         kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
                         kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4)),
        first_low(table(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
                        kCarry | kTooLarge, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                        kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                        kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                        kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                        kCarry | kTooLarge | kTooLarge1000 | kSurrogate, kCarry | kTooLarge | kTooLarge1000,
                        kCarry | kTooLarge | kTooLarge1000)),
        second_high(table(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                          kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
                          kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
                          kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
                          kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort,
                          kTooShort)),
        // A block that ends with the lead of a sequence that needs more
        // bytes than are left in it.
        incomplete_limits(table(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                0xF0 - 1, 0xE0 - 1, 0xC0 - 1)) {}

  // The 16-bit shift pulls bits of the neighbouring byte into each lane; the mask drops them.
  __attribute__((target("ssse3"))) static __m128i high_nibbles(__m128i v) {
    return _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0F));
  }

  __attribute__((target("ssse3"))) void add(__m128i input) {
    // An all-ASCII block cannot complete a sequence, so a lead left open by the previous block
    // becomes an error here.
    if (_mm_movemask_epi8(input) == 0) {
      error = _mm_or_si128(error, previous_incomplete);
      return;
    }
    // Lane 0 of prev1 is the last byte of previous, so lane i pairs byte i-1 with byte i even
    // across blocks. prev2 and prev3 look two and three bytes back in the same way.
    const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
    const __m128i special = _mm_and_si128(
        _mm_and_si128(_mm_shuffle_epi8(first_high, high_nibbles(prev1)),
                      _mm_shuffle_epi8(first_low, _mm_and_si128(prev1, _mm_set1_epi8(0x0F)))),
        _mm_shuffle_epi8(second_high, high_nibbles(input)));
    const __m128i prev2 = _mm_alignr_epi8(input, previous, 14);
    const __m128i prev3 = _mm_alignr_epi8(input, previous, 13);
    // Only 111xxxxx two bytes back and 1111xxxx three bytes back reach 0x80.
    const __m128i third = _mm_subs_epu8(prev2, _mm_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    const __m128i fourth = _mm_subs_epu8(prev3, _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    // For example, with E2 two bytes back, E2 minus 0x60 is 0x82, which sets bit 7; C3 gives 0x63,
    // which does not. must_continue therefore carries only bit 7, the kTwoConts bit.
    const __m128i must_continue = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
    // XOR keeps special's other error bits as they are. It sets bit 7 where a continuation follows
    // a continuation without a three- or four-byte lead requiring it, or where such a lead lacks
    // the continuation.
    error = _mm_or_si128(error, _mm_xor_si128(must_continue, special));
    // Lanes 0 to 12 subtract 0xFF and always give zero. A nonzero lane 13 to 15 holds a lead
    // needing more bytes than the block has left; for example, C3 in lane 15 gives C3 minus BF =
    // 4. These flags count only if no block follows or the next block is all ASCII.
    previous_incomplete = _mm_subs_epu8(input, incomplete_limits);
    previous = input;
  }

  // The text is valid only when every byte of the accumulated mask is zero.
  __attribute__((target("ssse3"))) bool finish() {
    error = _mm_or_si128(error, previous_incomplete);
    return _mm_movemask_epi8(_mm_cmpeq_epi8(error, _mm_setzero_si128())) == 0xFFFF;
  }
};

__attribute__((target("ssse3"))) bool is_utf8_ssse3(std::string_view bytes) {
  Validator validator;
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  for (; left >= 16; p += 16, left -= 16) {
    validator.add(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  if (left > 0) {
    // The tail, padded with ASCII.
    char tail[16] = {};
    // Zero padding makes a lead cut off by the end of the text meet an ASCII byte, and all three
    // tables flag that pair as too short.
    std::memcpy(tail, p, left);
    validator.add(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tail)));
  }
  return validator.finish();
}

bool has_ssse3() {
  static const bool supported = __builtin_cpu_supports("ssse3");
  return supported;
}

}  // namespace

// The skipped bytes are ASCII and end on a character boundary, so dropping them leaves the verdict
// unchanged.
bool is_utf8(std::string_view bytes) {
  bytes.remove_prefix(ascii_prefix_length(bytes));
  // Below one block the tables cost more than the bytes.
  return bytes.size() >= 16 && has_ssse3() ? is_utf8_ssse3(bytes) : is_utf8_scalar(bytes);
}

#else

bool is_utf8(std::string_view bytes) { return is_utf8_scalar(bytes); }

#endif

// Returns the start of the first 64-byte block or 8-byte word that holds a high byte, which can be
// short of the true prefix. Example: for 70 ASCII bytes then C3 A9, the first block is clean, a
// second would pass the end, and the word at 64 holds C3, so the result is 64.
std::size_t ascii_prefix_length(std::string_view bytes) {
  std::size_t at = 0;
#if defined(__SSE2__)
  for (; at + 64 <= bytes.size(); at += 64) {
    const char* p = bytes.data() + at;
    const __m128i any = _mm_or_si128(
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))),
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48))));
    if (_mm_movemask_epi8(any) != 0) return at;
  }
#endif
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, 8);
    if ((word & 0x8080808080808080ULL) != 0) return at;
  }
  return at;
}

bool is_ascii(std::string_view bytes) {
  for (std::size_t at = ascii_prefix_length(bytes); at < bytes.size(); ++at) {
    if (static_cast<unsigned char>(bytes[at]) >= 0x80) return false;
  }
  return true;
}

// Requires at < text.size(). U8_NEXT may pass several bad bytes, but length is reset to 1, so
// callers cross bad input one byte at a time, unlike next_code_point.
char32_t decode_utf8_at(std::string_view text, std::size_t at, std::size_t& length) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto size = static_cast<std::int32_t>(text.size());
  auto index = static_cast<std::int32_t>(at);
  UChar32 c = 0;
  U8_NEXT(bytes, index, size, c);
  length = static_cast<std::size_t>(index) - at;
  if (c < 0) {
    length = 1;
    return 0xFFFD;
  }
  return static_cast<char32_t>(c);
}

// Requires end > 0. U8_PREV walks back to a lead no earlier than offset 0; if the bytes form no
// sequence, start becomes end - 1.
char32_t decode_utf8_before(std::string_view text, std::size_t end, std::size_t& start) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto index = static_cast<std::int32_t>(end);
  UChar32 c = 0;
  U8_PREV(bytes, 0, index, c);
  start = static_cast<std::size_t>(index);
  if (c < 0) {
    start = end - 1;
    return 0xFFFD;
  }
  return static_cast<char32_t>(c);
}

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// How many bytes of a well-formed sequence start at `at`, or the length of
// the ill-formed prefix there as a negative number.
int sequence_length(std::string_view bytes, std::size_t at) {
  // Low and high bound the second byte and are narrowed for E0, ED, F0 and F4 to exclude
  // overlongs, surrogates and values past U+10FFFF. Example: E2 82 41 fails at i = 2 and returns
  // -2; C0 returns -1; a sequence cut by the end also returns -i.
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return 1;
  int length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if (at + static_cast<std::size_t>(i) >= bytes.size()) return -i;
    const auto next = static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    if (next < low || next > high) return -i;
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

// run marks where uncopied well-formed bytes start, and each run is appended whole. For E2 82 41,
// utf8_lossy writes one U+FFFD then A, while utf8_lossy_per_byte writes two U+FFFD then A.
std::string lossy(std::string_view bytes, bool per_byte) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t run = 0;  // start of the well-formed bytes not copied yet
  std::size_t at = 0;
  while (at < bytes.size()) {
    const int length = sequence_length(bytes, at);
    if (length > 0) {
      at += static_cast<std::size_t>(length);
      continue;
    }
    out.append(bytes.substr(run, at - run));
    const std::size_t skipped = per_byte ? static_cast<std::size_t>(-length) : 1;
    for (std::size_t i = 0; i < skipped; ++i) out.append(replacement);
    at += static_cast<std::size_t>(-length);
    run = at;
  }
  out.append(bytes.substr(run));
  return out;
}

}  // namespace

// U8_APPEND writes at most four bytes and sets error for surrogates and values past U+10FFFF.
void append_utf8(std::string& out, char32_t c) {
  char buffer[4];
  std::int32_t length = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), length, 4, static_cast<UChar32>(c), error);
  if (error) {
    out += replacement;
    return;
  }
  out.append(buffer, static_cast<std::size_t>(length));
}

std::string utf8_lossy(std::string_view bytes) { return lossy(bytes, false); }

std::string utf8_lossy_per_byte(std::string_view bytes) { return lossy(bytes, true); }

}  // namespace brelto::text
