/*
 * Gives a new note its identity. Sixteen bytes from getrandom, shaped as a version-4 UUID, are
 * read as one 128-bit number. That number becomes a 7-character base-36 identifier, redrawn until
 * it mixes digits and letters. The id and one shared local time are then written as the `_id`,
 * `_date` and `_modified` frontmatter keys. Each edit leaves the text unchanged when it fails.
 */
#include "note_file/note_identity.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "frontmatter/edit.hpp"
#include "note_file/local_time.hpp"

namespace brelto::note_file {
namespace {

constexpr std::string_view kAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
// 2^64 mod 36 is 16: UINT64_MAX mod 36 is 15, plus one is 16. The outer `% 36` covers a remainder
// of 35.
constexpr std::uint64_t kTwoTo64Mod36 = (UINT64_MAX % 36 + 1) % 36;

std::array<std::uint8_t, 16> random_uuid_v4() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may fill fewer bytes than asked or be interrupted, so the loop continues from
    // where it stopped. Any other error aborts the process, since there is no other source.
    ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string cause = std::error_code(errno, std::system_category()).message();
      std::fprintf(stderr, "could not retrieve random bytes for uuid: %s\n", cause.c_str());
      std::abort();
    }
    filled += static_cast<std::size_t>(n);
  }
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return bytes;
}

// The text with `key` set, or the text unchanged when the edit fails.
std::string with_key(std::string text, std::string_view key, std::string value) {
  auto edited = frontmatter::edit_frontmatter_key(text, key, frontmatter::FrontmatterValue{std::move(value)});
  return edited ? std::move(*edited) : text;
}

}  // namespace

std::optional<std::string> note_id_from_uuid(const std::array<std::uint8_t, 16>& uuid) {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  // The bytes are big-endian: bytes 0 to 7 form the high word and bytes 8 to 15 the low word.
  for (int i = 0; i < 8; ++i) high = (high << 8) | uuid[static_cast<std::size_t>(i)];
  for (int i = 8; i < 16; ++i) low = (low << 8) | uuid[static_cast<std::size_t>(i)];
  std::string id;
  bool digit = false;
  bool letter = false;
  for (int i = 0; i < 7; ++i) {
    const int shift = 6 * i;
    // Shift 0 is split out because shifting a 64-bit value by 64 is undefined in C++.
    const std::uint64_t shifted_high = shift == 0 ? high : high >> shift;
    const std::uint64_t shifted_low = shift == 0 ? low : (low >> shift) | (high << (64 - shift));
    // With V = high·2^64 + low, V mod 36 equals (high mod 36 · 2^64 mod 36 + low mod 36) mod 36.
    // The largest intermediate is 35·16 + 35, so nothing overflows.
    const std::uint64_t index = ((shifted_high % 36) * kTwoTo64Mod36 + shifted_low % 36) % 36;
    id += kAlphabet[index];
    (index < 10 ? digit : letter) = true;
  }
  // Ids made only of digits or only of letters are rejected. `new_note_id` then draws a fresh UUID
  // and tries again.
  if (!digit || !letter) return std::nullopt;
  return id;
}

std::string new_note_id() {
  for (;;) {
    if (auto id = note_id_from_uuid(random_uuid_v4())) return *id;
  }
}

std::string add_new_note_id(std::string_view text) { return with_key(std::string(text), "_id", new_note_id()); }

std::string stamp_new_note_frontmatter(std::string_view text) {
  std::string stamped = add_new_note_id(text);
  const std::string now = local_time_rfc3339();
  stamped = with_key(std::move(stamped), "_date", now);
  return with_key(std::move(stamped), "_modified", now);
}

}  // namespace brelto::note_file
