/*
 * Draws random bytes from getrandom and turns them into random names: letters and digits by
 * rejection sampling, or a formatted version-4 UUID.
 */
#include "base/uuid.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <random>

namespace brelto {

void fill_random_bytes(unsigned char* data, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = ::getrandom(data + filled, size - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      // No kernel source (very old kernels, seccomp): a per-call device
      // draw keeps names unique enough for temp files.
      std::random_device device;
      for (; filled < size; ++filled) data[filled] = static_cast<unsigned char>(device());
    }
  }
}

std::string random_letters_and_digits(std::size_t count) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned alphabet_size = sizeof(alphabet) - 1;
  // Bytes from 248 up are drawn again, so every character is equally likely.
  constexpr unsigned even_limit = 256 - 256 % alphabet_size;
  std::string text;
  text.reserve(count);
  // Refills 16 bytes at a time until enough bytes survive the rejection.
  while (text.size() < count) {
    std::array<unsigned char, 16> bytes{};
    fill_random_bytes(bytes.data(), bytes.size());
    for (unsigned char byte : bytes) {
      // Bytes at or above even_limit are dropped, and so are leftover bytes once `count`
      // characters are made. For example, byte 70 gives alphabet[8], which is 'I'.
      if (byte >= even_limit || text.size() == count) continue;
      text.push_back(alphabet[byte % alphabet_size]);
    }
  }
  return text;
}

std::string random_uuid_v4() {
  std::array<std::uint8_t, 16> bytes{};
  fill_random_bytes(bytes.data(), bytes.size());
  // The high nibble of byte 6 becomes 4, and the top two bits of byte 8 become 10.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Dashes go before bytes 4, 6, 8 and 10, with two digits per byte.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 0x0f]);
  }
  return text;
}

}  // namespace brelto
