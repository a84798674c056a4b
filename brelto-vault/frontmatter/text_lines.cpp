/*
 * Line helpers returning views into the given text: trimming white space at its start, and
 * splitting it at LF.
 */
#include "frontmatter/text_lines.hpp"

#include "text/unicode.hpp"

namespace brelto::vault::detail {

std::string_view trim_start_white_space(std::string_view text) {
  // trim_white_space cuts both ends; its first kept character marks the
  // start.
  const std::string_view trimmed = text::trim_white_space(text);
  // All white space gives an empty view at the text's end, still inside `text`.
  if (trimmed.empty()) return text.substr(text.size());
  return text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Only a CR right before an LF is dropped; a CR ending an unterminated last line stays.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace brelto::vault::detail
