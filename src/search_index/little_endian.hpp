/*
 * Writes unsigned integers least significant byte first, into a string or a FileSink, and reads
 * 32- and 64-bit values back from a byte view.
 */
#pragma once
// The little-endian integers of the index file and of the facets stored in
// it. Readers take positions the caller has checked to lie inside `bytes`.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/atomic_file.hpp"

namespace brelto::search_index {

template <class Unsigned>
void append_little_endian(std::string& out, Unsigned value) {
  // Byte i holds bits 8i to 8i+7, so 0x01020304 is appended as 04 03 02 01.
  for (std::size_t i = 0; i < sizeof(Unsigned); ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

template <class Unsigned>
void write_little_endian(FileSink& sink, Unsigned value) {
  char bytes[sizeof(Unsigned)];
  for (std::size_t i = 0; i < sizeof(Unsigned); ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  sink.write(std::string_view(bytes, sizeof bytes));
}

inline void put_u32(std::string& out, std::uint32_t value) { append_little_endian(out, value); }
inline void put_u64(std::string& out, std::uint64_t value) { append_little_endian(out, value); }
inline void put_u32_to(FileSink& sink, std::uint32_t value) { write_little_endian(sink, value); }
inline void put_u64_to(FileSink& sink, std::uint64_t value) { write_little_endian(sink, value); }

inline std::uint32_t u32_at(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Each byte is cast to unsigned char before it is widened, so a byte 0xFF adds 255 rather than a
  // sign-extended value.
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return value;
}

inline std::uint64_t u64_at(std::string_view bytes, std::size_t at) {
  // The low half comes from the first four bytes and the high half from the next four, matching
  // append_little_endian for a u64.
  return std::uint64_t{u32_at(bytes, at)} | (std::uint64_t{u32_at(bytes, at + 4)} << 32);
}

}  // namespace brelto::search_index
