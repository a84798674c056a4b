/*
 * Finds and counts occurrences of one term in a text. find returns at once for an empty term,
 * scans with memchr for a one-byte term, and uses a sixteen-position SSE2 block scan for longer
 * terms when SSE2 is enabled, or string_view::find otherwise. count_from repeats find, starting
 * each search after the previous match.
 */
#include "search/term_finder.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brelto::search {

namespace {

#if defined(__SSE2__)
// Sixteen candidate positions at a time: a position is worth comparing only
// when the term's first and last bytes both sit where they should.
std::size_t find_block_wise(const char* text, std::size_t size, std::size_t from, const std::string& term) {
  const std::size_t n = term.size();
  const __m128i first = _mm_set1_epi8(term.front());
  const __m128i last = _mm_set1_epi8(term.back());
  std::size_t at = from;
  // The loop runs only while both sixteen-byte loads stay inside the text, because the second load
  // starts n - 1 bytes later. Example: with size 40 and n 5, at 0 runs (20 <= 40), at 16 runs (36
  // <= 40), and at 32 stops (52 > 40), leaving the tail to the find below.
  while (at + n - 1 + 16 <= size) {
    const __m128i block_first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    const __m128i block_last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + n - 1));
    const __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(block_first, first), _mm_cmpeq_epi8(block_last, last));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    while (mask != 0) {
      const auto bit = static_cast<std::size_t>(__builtin_ctz(mask));
      // The first and last bytes already match, so only the n - 2 bytes between them are compared;
      // a two-byte term needs no memcmp at all.
      if (n <= 2 || std::memcmp(text + at + bit + 1, term.data() + 1, n - 2) == 0) return at + bit;
      // Clearing the lowest set bit makes the next candidate the next matching position in the
      // block, so hits come out in text order.
      mask &= mask - 1;
    }
    at += 16;
  }
  // The last few positions.
  if (at + n > size) return std::string_view::npos;
  const std::string_view rest(text + at, size - at);
  const std::size_t found = rest.find(term);
  return found == std::string_view::npos ? found : at + found;
}
#endif

}  // namespace

TermFinder::TermFinder(std::string term) : term_(std::move(term)) {}

std::size_t TermFinder::find(std::string_view text, std::size_t from) const {
  const std::size_t n = term_.size();
  // This check also rejects a `from` past the end, so the subtraction below and the scans after it
  // never run past the text.
  if (from > text.size() || text.size() - from < n) return std::string_view::npos;
  if (n == 0) return from;
  if (n == 1) {
    const void* hit = std::memchr(text.data() + from, term_.front(), text.size() - from);
    return hit == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
  }
#if defined(__SSE2__)
  return find_block_wise(text.data(), text.size(), from, term_);
#else
  return text.find(term_, from);
#endif
}

std::size_t TermFinder::count_from(std::string_view text, std::size_t first) const {
  if (first == std::string_view::npos || term_.empty()) return 0;
  std::size_t count = 0;
  // Each search restarts after the whole match, which keeps counts non-overlapping: "aa" in "aaaa"
  // counts 2, not 3.
  for (std::size_t at = first; at != std::string_view::npos; at = find(text, at + term_.size())) ++count;
  return count;
}

std::size_t TermFinder::count(std::string_view text) const { return count_from(text, find(text)); }

}  // namespace brelto::search
