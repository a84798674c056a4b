#pragma once
// Finding a note's frontmatter block. The note rule, for every reader and
// writer: a fence is a line of three dashes, trailing white space allowed;
// the opening one is the first line (after a byte-order mark, if any) and
// the block closes at the next fence line. The block count has its own
// rule, at the end.

#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

namespace brelto::frontmatter {

// The UTF-8 byte-order mark a note may start with; a block follows it and
// edits keep it.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

namespace frontmatter_split {
// The text does not open with a fence line.
struct NoBlock {};
// Opened but never closed; `rest` is everything after the opening line.
struct Unclosed {
  std::string_view rest;
  std::string_view newline;
};
// `yaml` lies between the fences (without the newline ending its last line);
// `body` follows the closing three dashes (the rest of that line, normally
// just its newline, then the note's text).
struct Found {
  std::string_view yaml;
  std::string_view body;
  std::string_view newline;
};
}  // namespace frontmatter_split

// Views into the text that was split.
using FrontmatterSplit =
    std::variant<frontmatter_split::NoBlock, frontmatter_split::Unclosed, frontmatter_split::Found>;

// Lines end at LF (a CR before it belongs to the line end). The opening
// fence must end with its line end; `newline` is that line end (CR LF or
// LF). Any later fence line closes the block, whatever its line end.
FrontmatterSplit split_frontmatter(std::string_view text);

// The body after a closed frontmatter block, leading white space removed;
// none when there is no closed block (callers then use the whole text).
std::optional<std::string_view> note_body(std::string_view text);
// The same for a text already split.
std::optional<std::string_view> note_body(const FrontmatterSplit& split);

// Where the block count of a note read starts (the body after the block),
// by a rule of its own, stricter at the opening and looser at the closing
// than the note rule: the text starts with exactly `---` and its line end
// (no byte-order mark, nothing after the dashes); the first later line that
// is `---` after any spaces and tabs, then only spaces and tabs (ASCII
// blanks only; a CR that ends the text is no line end), closes the block.
// The offset of the line after the closing one (the text's length when
// there is none); 0 without a block or when it never closes.
//
// Two rules on purpose: readers and writers must all see the same block,
// so they share the note rule; the block count is a quick Markdown line scan
// that takes the block like its other fences, and the counts sent with every
// note read keep their values.
std::size_t body_offset_after_ascii_fences(std::string_view text);

}  // namespace brelto::frontmatter
