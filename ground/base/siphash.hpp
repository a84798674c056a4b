#pragma once
// SipHash-1-3 (one compression round per block, three finalisation rounds),
// the keyed 64-bit hash behind the note cache's file names and fingerprints.

#include <cstdint>
#include <string_view>

namespace brelto {

struct SipKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// The hash of `bytes` under `key` (all-zero unless given).
std::uint64_t siphash13(std::string_view bytes, SipKey key = {});

// Incremental form: feeding the bytes in pieces gives the same value as one
// call over their concatenation.
class SipHasher13 {
 public:
  explicit SipHasher13(SipKey key = {});
  void update(std::string_view bytes);
  std::uint64_t finish() const;

 private:
  void compress(std::uint64_t block);

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;      // pending bytes, little-endian
  unsigned tail_len_ = 0;       // 0..7
  std::uint64_t total_len_ = 0;
};

// The 128-bit form of SipHash-1-3: the same compression, with 0xee folded
// into the state at the start and the end and a second half squeezed out
// after 0xdd. `first` is the first 64-bit half of the result.
struct SipHash128 {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
};
SipHash128 siphash13_128(std::string_view bytes, SipKey key = {});

}  // namespace brelto
