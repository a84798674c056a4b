/*
 * Finds a note's frontmatter in two ways. split_frontmatter applies the shared fence rule: it
 * skips a byte-order mark, takes the opening line's ending as the note's newline, then scans later
 * lines for a fence and returns views into the input. note_body builds on that result.
 * body_offset_after_ascii_fences uses the stricter ASCII rule for the block count and returns only
 * an offset.
 */
#include "frontmatter/split.hpp"

#include "text/lines.hpp"
#include "text/unicode.hpp"

namespace brelto::frontmatter {
namespace {

// A fence line, given without its line end: `---`, then nothing but Unicode
// white space.
bool is_fence_line(std::string_view line) {
  // So "---" and "--- " are fences, but "----" is not, since the fourth dash is not white space.
  return line.starts_with("---") && text::trim_white_space(line.substr(3)).empty();
}

constexpr std::size_t kEnd = std::string_view::npos;

}  // namespace

FrontmatterSplit split_frontmatter(std::string_view text) {
  const std::size_t start = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  const std::size_t opening_end = text.find('\n', start);
  if (opening_end == std::string_view::npos) return frontmatter_split::NoBlock{};
  std::string_view opening = text.substr(start, opening_end - start);
  const bool crlf = opening.ends_with('\r');
  if (crlf) opening.remove_suffix(1);
  if (!is_fence_line(opening)) return frontmatter_split::NoBlock{};
  const std::string_view newline = crlf ? "\r\n" : "\n";

  const std::string_view rest = text.substr(opening_end + 1);
  for (std::size_t at = 0; at < rest.size();) {
    const std::size_t end = rest.find('\n', at);
    std::string_view line = rest.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (is_fence_line(line)) {
      // The yaml stops before the line end that precedes the closing line.
      std::size_t yaml_end = at == 0 ? 0 : at - 1;
      if (yaml_end > 0 && rest[yaml_end - 1] == '\r') --yaml_end;
      return frontmatter_split::Found{rest.substr(0, yaml_end), rest.substr(at + 3), newline};
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return frontmatter_split::Unclosed{rest, newline};
}

std::optional<std::string_view> note_body(std::string_view text) { return note_body(split_frontmatter(text)); }

std::optional<std::string_view> note_body(const FrontmatterSplit& split) {
  const auto* found = std::get_if<frontmatter_split::Found>(&split);
  if (found == nullptr) return std::nullopt;
  return text::trim_white_space_start(found->body);
}

std::size_t body_offset_after_ascii_fences(std::string_view text) {
  std::size_t at = 0;
  if (text.starts_with("---\r\n")) {
    at = 5;
  } else if (text.starts_with("---\n")) {
    at = 4;
  } else {
    return 0;
  }
  while (at != kEnd) {
    std::size_t next = 0;
    const std::string_view line = text::line_at(text, at, next);
    const std::string_view rest = line.substr(text::indentation(line));
    // next is kEnd when the closing line is the text's last, so the body offset is then the text's
    // length.
    if (rest.starts_with("---") && text::only_spaces_and_tabs(rest.substr(3))) return next == kEnd ? text.size() : next;
    at = next;
  }
  return 0;
}

}  // namespace brelto::frontmatter
