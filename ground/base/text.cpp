/*
 * Small ASCII and UTF-8 text routines. Case handling touches only the bytes 'A' to 'Z', so every
 * other byte, including multi-byte UTF-8, passes through unchanged.
 */
#include "base/text.hpp"

#include <string>

#include "text/utf8.hpp"

namespace brelto {

bool is_valid_utf8(std::string_view bytes) { return text::is_utf8(bytes); }

bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string_view trim_ascii(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  auto first = text.find_first_not_of(kSpace);
  // A text made only of white space, or an empty one, gives an empty view.
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

std::string cut_marker(std::size_t cut_bytes) {
  return "\xE2\x80\xA6 [cut " + std::to_string(cut_bytes) + (cut_bytes == 1 ? " byte]" : " bytes]");
}

std::string cut_text(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // Back to the start of the character that would be split (at most three
  // continuation bytes, so bytes that are not UTF-8 cut where they are).
  std::size_t keep = limit;
  // `text[keep]` is in range because the text is longer than `limit`. With limit 4 and "abc"
  // followed by a 3-byte character, byte 4 is a continuation byte, so keep falls back to 3 and the
  // 4 cut bytes are counted in the marker.
  for (int back = 0; back < 3 && keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80; ++back) --keep;
  if ((static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) keep = limit;
  return std::string(text.substr(0, keep)) + cut_marker(text.size() - keep);
}

}  // namespace brelto
