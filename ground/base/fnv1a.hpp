#pragma once
// FNV-1a, 64-bit: the unkeyed hash that names the search index files.

#include <cstdint>
#include <string_view>

namespace brelto {

constexpr std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace brelto
