/*
 * Computes SipHash-1-3 over the bytes read as little-endian 64-bit blocks. State binds references
 * to the four state words, so one round() updates them in place. SipHasher13 buffers a partial
 * block between update() calls and finishes on copies of its state. siphash13_128 runs the same
 * steps over one whole text, with the 128-bit changes.
 */
#include "base/siphash.hpp"

#include <bit>

namespace brelto {

namespace {

struct State {
  std::uint64_t& v0;
  std::uint64_t& v1;
  std::uint64_t& v2;
  std::uint64_t& v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
};

}  // namespace

SipHasher13::SipHasher13(SipKey key)
    : v0_(key.k0 ^ 0x736f6d6570736575ULL),
      v1_(key.k1 ^ 0x646f72616e646f6dULL),
      v2_(key.k0 ^ 0x6c7967656e657261ULL),
      v3_(key.k1 ^ 0x7465646279746573ULL) {}

// One compression round per block: the block is mixed into v3 before the round and into v0 after
// it.
void SipHasher13::compress(std::uint64_t block) {
  State s{v0_, v1_, v2_, v3_};
  v3_ ^= block;
  s.round();
  v0_ ^= block;
}

void SipHasher13::update(std::string_view bytes) {
  total_len_ += bytes.size();
  std::size_t i = 0;
  // Top up a partial block first.
  while (tail_len_ != 0 && i < bytes.size()) {
    tail_ |= std::uint64_t{static_cast<unsigned char>(bytes[i++])} << (8 * tail_len_);
    if (++tail_len_ == 8) {
      compress(tail_);
      tail_ = 0;
      tail_len_ = 0;
    }
  }
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t block = 0;
    for (unsigned b = 0; b < 8; ++b) block |= std::uint64_t{static_cast<unsigned char>(bytes[i + b])} << (8 * b);
    compress(block);
  }
  for (; i < bytes.size(); ++i) {
    tail_ |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * tail_len_);
    ++tail_len_;
  }
}

// Works on copies of the state, so finish() leaves the hasher unchanged and more bytes may still
// be added.
std::uint64_t SipHasher13::finish() const {
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  State s{v0, v1, v2, v3};
  // Only the low byte of the length survives the shift into the top byte: a 300-byte text puts 44
  // there.
  const std::uint64_t last = tail_ | (total_len_ << 56);
  v3 ^= last;
  s.round();
  v0 ^= last;
  v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t siphash13(std::string_view bytes, SipKey key) {
  SipHasher13 hasher(key);
  hasher.update(bytes);
  return hasher.finish();
}

SipHash128 siphash13_128(std::string_view bytes, SipKey key) {
  std::uint64_t v0 = key.k0 ^ 0x736f6d6570736575ULL;
  std::uint64_t v1 = key.k1 ^ 0x646f72616e646f6dULL ^ 0xee;
  std::uint64_t v2 = key.k0 ^ 0x6c7967656e657261ULL;
  std::uint64_t v3 = key.k1 ^ 0x7465646279746573ULL;
  State s{v0, v1, v2, v3};
  auto compress = [&](std::uint64_t block) {
    v3 ^= block;
    s.round();
    v0 ^= block;
  };
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t block = 0;
    for (unsigned b = 0; b < 8; ++b) block |= std::uint64_t{static_cast<unsigned char>(bytes[i + b])} << (8 * b);
    compress(block);
  }
  std::uint64_t last = std::uint64_t{bytes.size()} << 56;
  for (unsigned b = 0; i < bytes.size(); ++i, ++b) last |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * b);
  compress(last);
  v2 ^= 0xee;
  s.round();
  s.round();
  s.round();
  SipHash128 out;
  out.first = v0 ^ v1 ^ v2 ^ v3;
  v1 ^= 0xdd;
  s.round();
  s.round();
  s.round();
  out.second = v0 ^ v1 ^ v2 ^ v3;
  return out;
}

}  // namespace brelto
