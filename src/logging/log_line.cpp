/*
 * Builds the text of log lines and rotated file names from a LocalTime. format_log_line passes
 * target and message through log_line_value. log_line_value returns text unchanged when fits_as_is
 * allows; otherwise it walks the text one unit at a time with next_unit, escaping control
 * characters without splitting a UTF-8 sequence or an escape, and stops at the byte limit before
 * adding cut_marker.
 */
#include "logging/log_line.hpp"

#include <algorithm>
#include <ctime>

#include <fmt/core.h>

#include "base/text.hpp"
#include "text/utf8.hpp"

namespace brelto::logging {

LocalTime local_time(std::chrono::system_clock::time_point at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm parts{};
  // When both conversions fail, the default LocalTime, 1970-01-01 00:00:00, is returned.
  if (::localtime_r(&seconds, &parts) == nullptr && ::gmtime_r(&seconds, &parts) == nullptr) return {};
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

namespace {

// The bytes of the unit starting at `at`: a control character's escape, or
// the character (a whole UTF-8 sequence, or one stray byte) as it is.
std::size_t next_unit(std::string_view text, std::size_t at, std::string& escape) {
  const auto byte = static_cast<unsigned char>(text[at]);
  escape.clear();
  if (byte < 0x20 || byte == 0x7F) {
    switch (byte) {
      case '\n': escape = "\\n"; break;
      case '\r': escape = "\\r"; break;
      case '\t': escape = "\\t"; break;
      default: escape = fmt::format("\\u{:04x}", byte); break;
    }
    return 1;
  }
  // A length of zero is taken as one, so a stray byte moves the walk forward by one.
  const std::size_t length = std::max<std::size_t>(text::utf8_sequence_length(text, at), 1);
  // U+0080..U+009F, the C1 controls (CSI among them).
  if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F) {
    escape = fmt::format("\\u{:04x}", static_cast<unsigned char>(text[at + 1]));
  }
  return length;
}

bool fits_as_is(std::string_view text, std::size_t limit) {
  if (text.size() > limit) return false;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // 0xC2 sends text to the slow walk even when it starts a printable character such as U+00A9,
    // which the walk then keeps as it is.
    if (byte < 0x20 || byte == 0x7F || byte == 0xC2) return false;
  }
  return true;
}

}  // namespace

std::string log_line_value(std::string_view text, std::size_t limit) {
  if (fits_as_is(text, limit)) return std::string(text);
  std::string out;
  out.reserve(std::min(text.size(), limit) + 32);
  std::string escape;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = next_unit(text, at, escape);
    const std::size_t written = escape.empty() ? length : escape.size();
    // Stops at the first unit that would pass the limit: with limit 5, "abc\ndef" keeps "abc" and
    // the two-byte escape "\n", and then 'd' no longer fits.
    if (out.size() + written > limit) break;
    if (escape.empty()) {
      out.append(text.substr(at, length));
    } else {
      out.append(escape);
    }
    at += length;
  }
  // cut_marker gets the count of input bytes left out, 3 in that example; the marker is added
  // after the limit is reached, not counted within it.
  if (at < text.size()) out.append(cut_marker(text.size() - at));
  return out;
}

std::string format_log_line(const LocalTime& at, log::Level level, std::string_view target,
                            std::string_view message) {
  return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}\n", at.year, at.month, at.day, at.hour,
                     at.minute, at.second, log::level_label(level), log_line_value(target, kMaxLogTargetBytes),
                     log_line_value(message, kMaxLogMessageBytes));
}

std::string rotated_log_file_name(const LocalTime& at) {
  return fmt::format("brelto_{:04}-{:02}-{:02}_{:02}-{:02}-{:02}.log", at.year, at.month, at.day, at.hour,
                     at.minute, at.second);
}

}  // namespace brelto::logging
