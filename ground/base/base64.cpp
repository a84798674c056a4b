/*
 * Encodes and decodes standard padded base64 in two ways. base64_encode and base64_decode hand
 * whole blocks to OpenSSL. base64_decode_checked instead decodes by hand through a 256-entry
 * symbol table, so it can name the first faulty byte and its offset. It runs every full quad
 * before the last through a fast loop, then gathers the final one to four bytes, where padding,
 * length and unused bits are judged.
 */
#include "base/base64.hpp"

#include <array>
#include <cstdint>

#include <fmt/core.h>
#include <openssl/evp.h>

namespace brelto {

std::string base64_encode(std::string_view bytes) {
  // Four symbols are needed per started group of three bytes, padding included: 5 bytes give 8
  // characters.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  // Unpadded or ragged text is refused before OpenSSL sees it; an empty text passes and decodes to
  // nothing.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(3 * (text.size() / 4), '\0');
  int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (written < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
  // For "TWE=", OpenSSL reports 3 bytes and one "=" is found, so 2 bytes are kept.
  out.resize(static_cast<std::size_t>(written) - padding);
  return out;
}

namespace {

constexpr std::uint8_t kNotInAlphabet = 0xFF;

// Maps every byte to its 6-bit value, which is its index in the alphabet, and every other byte to
// kNotInAlphabet.
constexpr std::array<std::uint8_t, 256> base64_symbol_values() {
  std::array<std::uint8_t, 256> values{};
  for (auto& value : values) value = kNotInAlphabet;
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return values;
}

constexpr auto kSymbolValues = base64_symbol_values();

std::string invalid_symbol(std::size_t offset, unsigned char byte) {
  return fmt::format("Invalid symbol {}, offset {}.", static_cast<unsigned>(byte), offset);
}

}  // namespace

Result<std::string> base64_decode_checked(std::string_view text) {
  const auto byte_at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const std::size_t remainder = text.size() % 4;
  // A stray byte at the very end (a line break, say) is named before the
  // length is.
  if (remainder == 1 && text.back() != '=' && kSymbolValues[byte_at(text.size() - 1)] == kNotInAlphabet) {
    return fail(invalid_symbol(text.size() - 1, byte_at(text.size() - 1)));
  }
  // Every quad but the last is plain symbols; padding may only end the text.
  std::size_t body = text.size() - remainder;
  // A text whose length is a multiple of four leaves its last quad to the tail loop, so the tail
  // always holds one to four bytes and fits `symbols`; an empty text has no tail.
  if (remainder == 0 && body >= 4) body -= 4;
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  for (std::size_t i = 0; i < body; i += 4) {
    std::uint32_t quad = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const std::uint8_t value = kSymbolValues[byte_at(i + j)];
      if (value == kNotInAlphabet) return fail(invalid_symbol(i + j, byte_at(i + j)));
      quad = (quad << 6) | value;
    }
    out.push_back(static_cast<char>(quad >> 16));
    out.push_back(static_cast<char>((quad >> 8) & 0xFF));
    out.push_back(static_cast<char>(quad & 0xFF));
  }
  // The last one to four bytes: symbols, then only padding.
  std::array<std::uint8_t, 4> symbols{};
  std::size_t symbol_count = 0;
  std::size_t padding = 0;
  std::size_t first_padding = 0;
  unsigned char last_symbol = 0;
  for (std::size_t i = body; i < text.size(); ++i) {
    const unsigned char byte = byte_at(i);
    if (byte == '=') {
      // Padding can only follow two or three symbols of the quad.
      if (i - body < 2) return fail(invalid_symbol(i, byte));
      if (padding == 0) first_padding = i;
      ++padding;
      continue;
    }
    // A symbol that follows padding is blamed on the first "=", not on the symbol itself.
    if (padding > 0) return fail(invalid_symbol(first_padding, '='));
    const std::uint8_t value = kSymbolValues[byte];
    if (value == kNotInAlphabet) return fail(invalid_symbol(i, byte));
    last_symbol = byte;
    symbols[symbol_count++] = value;
  }
  // One symbol alone carries no whole byte, so "TWFuT" fails with length 5.
  if (!text.empty() && symbol_count < 2) return fail(fmt::format("Invalid input length: {}", body + symbol_count));
  // Unpadded tails fail here: "TW" has 2 symbols and no padding, and 2 is not a multiple of 4.
  if ((padding + symbol_count) % 4 != 0) return fail(std::string("Invalid padding"));
  const std::uint32_t packed = (std::uint32_t{symbols[0]} << 18) | (std::uint32_t{symbols[1]} << 12) |
                               (std::uint32_t{symbols[2]} << 6) | std::uint32_t{symbols[3]};
  // Two, three or four symbols give one, two or three bytes.
  const std::size_t tail_bytes = symbol_count * 6 / 8;
  // Bits the last symbol carries beyond the bytes it completes must be 0:
  // otherwise two texts would decode to the same bytes.
  const std::uint32_t unused = tail_bytes == 3 ? 0 : (std::uint32_t{1} << (24 - 8 * tail_bytes)) - 1;
  if ((packed & unused) != 0) {
    return fail(fmt::format("Invalid last symbol {}, offset {}.", static_cast<unsigned>(last_symbol),
                            body + symbol_count - 1));
  }
  for (std::size_t k = 0; k < tail_bytes; ++k) out.push_back(static_cast<char>((packed >> (16 - 8 * k)) & 0xFF));
  return out;
}

}  // namespace brelto
