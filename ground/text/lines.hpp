#pragma once
// Stepping through text line by line without copying.

#include <cstddef>
#include <string_view>
#include <vector>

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

// Every line of `text` as `line_at` cuts it, in order; a final LF ends the
// last line and starts none.
inline std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  if (text.empty()) return lines;
  std::size_t at = 0;
  while (at != std::string_view::npos) lines.push_back(line_at(text, at, at));
  return lines;
}

// The count of leading spaces and tabs.
inline std::size_t indentation(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
  return n;
}

inline bool only_spaces_and_tabs(std::string_view text) { return indentation(text) == text.size(); }

}  // namespace brelto::text
