#pragma once
// Finding a note's frontmatter block: the YAML between a fence line of three
// dashes at the very start and the next line that begins with three dashes.

#include <optional>
#include <string_view>
#include <variant>

namespace brelto::vault {

namespace frontmatter_split {
// The text does not open with a fence line.
struct NoBlock {};
// Opened but never closed; `rest` is everything after the opening line.
struct Unclosed {
  std::string_view rest;
  std::string_view newline;
};
// `yaml` lies between the fences (without the newline ending its last line);
// `body` follows the closing three dashes (normally starting with a newline).
struct Found {
  std::string_view yaml;
  std::string_view body;
  std::string_view newline;
};
}  // namespace frontmatter_split

// Views into the text that was split.
using FrontmatterSplit =
    std::variant<frontmatter_split::NoBlock, frontmatter_split::Unclosed, frontmatter_split::Found>;

// The opening line is exactly `---` LF or `---` CR LF; the block closes at the
// first newline (the same kind) followed by `---`.
FrontmatterSplit split_frontmatter(std::string_view text);

// The body after a frontmatter block by the looser reading rule (any text
// starting with `---`, closed at the first LF `---`), leading white space
// removed; none when there is no such block (callers then use the whole
// text).
std::optional<std::string_view> note_body(std::string_view text);

}  // namespace brelto::vault
