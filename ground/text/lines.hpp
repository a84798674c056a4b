#pragma once
// Stepping through text line by line without copying.

#include <cstddef>
#include <string_view>

namespace brelto::text {

// The line starting at `at` without its LF and the CR before that LF (a
// last line without LF keeps a CR it ends in); `next` gets the start of the
// following line, or npos after the last one.
inline std::string_view line_at(std::string_view text, std::size_t at, std::size_t& next) {
  const std::size_t lf = text.find('\n', at);
  if (lf == std::string_view::npos) {
    next = std::string_view::npos;
    return text.substr(at);
  }
  next = lf + 1 < text.size() ? lf + 1 : std::string_view::npos;
  std::string_view line = text.substr(at, lf - at);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The count of leading spaces and tabs.
inline std::size_t indentation(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
  return n;
}

inline bool only_spaces_and_tabs(std::string_view text) { return indentation(text) == text.size(); }

}  // namespace brelto::text
