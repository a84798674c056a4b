/*
 * Hashes raw bytes into a 64-bit value and prints it as fixed-width lower-case hex, so equal
 * contents always give equal text.
 */
#include "vault_doctor/fingerprint.hpp"

#include <fmt/core.h>

namespace brelto::vault_doctor {

std::uint64_t content_fingerprint(std::string_view bytes) {
  std::uint64_t value = 0xcbf29ce484222325ULL;
  for (const char byte : bytes) {
    // Casting through unsigned char keeps bytes above 0x7F from sign-extending into the xor.
    value ^= static_cast<unsigned char>(byte);
    value *= 0x100000001b3ULL;
  }
  return value;
}

std::string fingerprint_text(std::uint64_t fingerprint) { return fmt::format("{:016x}", fingerprint); }

std::string content_fingerprint_text(std::string_view bytes) { return fingerprint_text(content_fingerprint(bytes)); }

}  // namespace brelto::vault_doctor
