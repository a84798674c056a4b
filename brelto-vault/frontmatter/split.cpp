#include "frontmatter/split.hpp"

#include <string>

#include "frontmatter/text_lines.hpp"

namespace brelto::vault {

FrontmatterSplit split_frontmatter(std::string_view text) {
  std::string_view newline;
  if (text.starts_with("---\r\n")) {
    newline = "\r\n";
  } else if (text.starts_with("---\n")) {
    newline = "\n";
  } else {
    return frontmatter_split::NoBlock{};
  }
  const std::string_view rest = text.substr(3 + newline.size());
  if (rest.starts_with("---")) return frontmatter_split::Found{rest.substr(0, 0), rest.substr(3), newline};
  const std::string closing = std::string(newline) + "---";
  const std::size_t at = rest.find(closing);
  if (at == std::string_view::npos) return frontmatter_split::Unclosed{rest, newline};
  return frontmatter_split::Found{rest.substr(0, at), rest.substr(at + closing.size()), newline};
}

std::optional<std::string_view> note_body(std::string_view text) {
  if (!text.starts_with("---")) return std::nullopt;
  const std::size_t at = text.find("\n---", 3);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view body = text.substr(at + 4);
  return detail::trim_start_white_space(body);
}

}  // namespace brelto::vault
