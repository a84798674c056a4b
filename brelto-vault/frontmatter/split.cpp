#include "frontmatter/split.hpp"

#include "frontmatter/text_lines.hpp"
#include "text/unicode.hpp"

namespace brelto::frontmatter {
namespace {

// A fence line, given without its line end: `---`, then nothing but Unicode
// white space.
bool is_fence_line(std::string_view line) {
  return line.starts_with("---") && text::trim_white_space(line.substr(3)).empty();
}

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

std::optional<std::string_view> note_body(std::string_view text) {
  const FrontmatterSplit split = split_frontmatter(text);
  const auto* found = std::get_if<frontmatter_split::Found>(&split);
  if (found == nullptr) return std::nullopt;
  return detail::trim_start_white_space(found->body);
}

}  // namespace brelto::frontmatter
