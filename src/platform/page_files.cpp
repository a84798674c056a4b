/*
 * Finds embedded page files by path and decodes their brotli streams. phf_slot maps a path to a
 * table slot in two steps: a keyed 128-bit SipHash picks a displacement pair, and that pair mixes
 * the other hash bits into a slot. PathPerfectHashMap::find then checks that the slot's path
 * really is the one asked for. fetch_file decodes the found entry's whole stream afresh on every
 * call, and csp_hashes_for merges the shared hashes with a page's own.
 */
#include "platform/page_files.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

#include "base/siphash.hpp"

namespace brelto::platform {

std::size_t phf_slot(std::string_view path, std::uint64_t hash_key, std::span<const PhfDisplacement> displacements,
                     std::size_t entry_count) {
  // The first key word is fixed at zero, so hash_key alone tells tables apart; it has to equal the
  // key the entries were placed with, or lookups land in the wrong slots.
  const SipHash128 hash = siphash13_128(path, SipKey{0, hash_key});
  // The top 32 bits of the first half choose the displacement pair. The low 32 bits of each half
  // feed the mix.
  const auto g = static_cast<std::uint32_t>(hash.first >> 32);
  const auto f1 = static_cast<std::uint32_t>(hash.first);
  const auto f2 = static_cast<std::uint32_t>(hash.second);
  const PhfDisplacement& d = displacements[g % displacements.size()];
  // The sum wraps modulo 2^32 before the final modulo. Example: d1 = 3, d2 = 5, f1 = 2, f2 = 1 and
  // 4 entries give 5 + 6 + 1 = 12, which is slot 0. Both the displacement list and entry_count
  // must be non-empty, which find checks before calling.
  const std::uint32_t mixed = d.d2 + f1 * d.d1 + f2;
  return mixed % entry_count;
}

std::optional<std::string> decode_brotli_stream(std::string_view data) {
  constexpr std::size_t kPiece = 4096;
  // The decoder uses the default allocators, and the unique_ptr destroys it on every return path.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::string out;
  // The compressed size is only a starting capacity; out grows past it as needed.
  out.reserve(data.size());
  unsigned char block[kPiece];
  std::size_t offset = 0;
  while (true) {
    // Input goes to the decoder in pieces of at most 4096 bytes, starting at the first byte not
    // yet consumed.
    const std::size_t piece = std::min(kPiece, data.size() - offset);
    const auto* next_in = reinterpret_cast<const std::uint8_t*>(data.data() + offset);
    std::size_t available_in = piece;
    BrotliDecoderResult result;
    // Drain output through the 4096-byte block until the decoder stops asking for room. Each round
    // appends only the bytes actually produced, which is kPiece - available_out.
    do {
      std::uint8_t* next_out = block;
      std::size_t available_out = kPiece;
      result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out,
                                             nullptr);
      out.append(reinterpret_cast<const char*>(block), kPiece - available_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    // available_in is whatever the decoder left unread of this piece. offset therefore advances
    // only by the bytes consumed, and unread bytes are offered again in the next round.
    offset += piece - available_in;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    // Needs more input: a stream that ends before it is complete is broken.
    if (offset >= data.size()) return std::nullopt;
  }
}

std::optional<std::string> EmbeddedPageFiles::fetch_file(std::string_view path) const {
  // A miss means the path is no key. Nothing is cached, so each call decodes the stream again.
  const PageFileEntry* entry = files_.find(path);
  if (!entry) return std::nullopt;
  return decode_brotli_stream(entry->data);
}

std::vector<PageCspHash> EmbeddedPageFiles::csp_hashes_for(std::string_view path) const {
  // The shared hashes come first and the page's own follow. A path with no HTML entry gets only
  // the shared ones.
  std::vector<PageCspHash> hashes(shared_hashes_.begin(), shared_hashes_.end());
  if (const PageHtmlHashes* html = html_hashes_.find(path)) hashes.insert(hashes.end(), html->hashes.begin(), html->hashes.end());
  return hashes;
}

}  // namespace brelto::platform
