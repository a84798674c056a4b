/*
 * Decides whether a user-typed file or folder name is acceptable. The trimmed name is checked for
 * `.` and `..`, a trailing space or dot, forbidden code points and Windows device stems, and any
 * refusal returns the caller's own message.
 */
#include "paths/file_name.hpp"


#include <array>
#include <cstdint>
#include <string>

#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace brelto::paths {
namespace {

constexpr std::string_view kForbidden = "<>:\"/\\|?*";

bool forbidden_character(char32_t c) {
  // C0 controls and DEL through the C1 range (U+007F to U+009F) are refused on every platform.
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  // The cast to char happens only for ASCII code points, so a code point above 0x7F cannot be
  // truncated into a forbidden byte.
  return c < 0x80 && kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

bool has_forbidden_character(std::string_view name) {
  std::size_t at = 0;
  while (at < name.size()) {
    // The loop relies on `next_code_point` to advance `at`; bytes that yield no code point are not
    // counted as forbidden.
    const std::optional<char32_t> c = text::next_code_point(name, at);
    if (c && forbidden_character(*c)) return true;
  }
  return false;
}

bool is_device_name(std::string_view name) {
  // Only the part before the first dot counts, so "con.txt" and "CON.tar.gz" are both device
  // names; ASCII letters are upper-cased by subtracting 32.
  std::string stem(name.substr(0, name.find('.')));
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  static constexpr std::array<std::string_view, 4> kPlain{"CON", "PRN", "AUX", "NUL"};
  for (std::string_view reserved : kPlain) {
    if (stem == reserved) return true;
  }
  // COM and LPT need exactly one digit from 1 to 9: "COM1" is refused, while "COM0" and "COM10"
  // are not.
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

Status validate_file_name(std::string_view name, std::string_view error) {
  const std::string_view trimmed = text::trim_white_space(name);
  const bool valid = !trimmed.empty() && trimmed != "." && trimmed != ".." && trimmed.back() != ' ' &&
                     trimmed.back() != '.' && !has_forbidden_character(trimmed) && !is_device_name(trimmed);
  if (!valid) return fail(std::string(error));
  return {};
}

}  // namespace brelto::paths
