#pragma once
// The generator's random numbers: xoshiro256** seeded through splitmix64.
//
// The standard distributions are left alone on purpose: their output is not
// fixed by the standard, and a vault must come out byte for byte the same
// for a seed on every machine and library version. Everything here is plain
// integer arithmetic.

#include <cstddef>
#include <cstdint>
#include <span>

namespace brelto::gen_vault {

// The parts of a vault that draw from streams of their own.
enum class Stream : std::uint64_t {
  Folders = 1,
  NotePlans = 2,
  NoteText = 3,
  Attachments = 4,
  AwkwardFiles = 5,
  OtherFiles = 6,
};

class Rng {
 public:
  explicit Rng(std::uint64_t seed) {
    std::uint64_t mix = seed;
    for (auto& word : state_) word = splitmix64(mix);
  }

  // An independent stream for one part of the vault (one note, one folder),
  // so that what one part draws never shifts what another part gets.
  static Rng stream(std::uint64_t seed, Stream part, std::uint64_t index) {
    std::uint64_t mix = seed ^ (static_cast<std::uint64_t>(part) * 0xD1B54A32D192ED03ULL);
    std::uint64_t first = splitmix64(mix);
    mix = first ^ (index * 0x9E3779B97F4A7C15ULL);
    return Rng(splitmix64(mix));
  }

  std::uint64_t next() {
    const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
  }

  // 0 .. n-1; n must not be 0. The modulo bias is far below anything a test
  // vault could show.
  std::uint64_t below(std::uint64_t n) { return next() % n; }

  // lo .. hi, both included.
  std::int64_t between(std::int64_t lo, std::int64_t hi) {
    const auto span = static_cast<std::uint64_t>(hi - lo) + 1;
    return lo + static_cast<std::int64_t>(span == 0 ? next() : below(span));
  }

  std::size_t index(std::size_t size) { return static_cast<std::size_t>(below(size)); }

  // True `permille` times in a thousand.
  bool chance(unsigned permille) { return below(1000) < permille; }

  template <class T>
  const T& pick(std::span<const T> items) {
    return items[index(items.size())];
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

  static std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  std::uint64_t state_[4]{};
};

}  // namespace brelto::gen_vault
