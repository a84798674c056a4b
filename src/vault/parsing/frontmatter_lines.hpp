#pragma once
// Reading a frontmatter block line by line, without a YAML parser: the
// fallback for blocks that do not parse as a YAML mapping, and the order in
// which keys are written. Only the flat form is understood: top-level
// `key: value` lines, inline lists in brackets, and block lists whose items
// are indented by exactly two spaces.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/value.hpp"

namespace brelto::vault {

// Frontmatter key -> JSON value for the top-level keys of one note, keys as
// written (letter case kept).
using FrontmatterValueMap = std::unordered_map<std::string, json::Value>;

// The key of a top-level line: the text before its first `:`, trimmed, then
// stripped of double and then single quotation marks at both ends (it may
// come out empty). None for an empty line, an indented line (space or tab
// first) or a line without a colon.
std::optional<std::string_view> frontmatter_line_key(std::string_view line);

// The block's top-level keys with their values; a key written twice keeps
// its last value. Produces texts, booleans, integers and lists only.
FrontmatterValueMap scan_frontmatter_lines(std::string_view yaml);

// One value text: unquoted, then a bracketed list of texts, `yes`/`true`/
// `no`/`false` in any case, an integer that fits 64 bits, or else the text.
json::Value parse_frontmatter_scalar(std::string_view text);

// The items of the text between a pair of brackets, one per call of next():
// split at every comma, trimmed, empty parts skipped, quoted parts
// unquoted.
class InlineListItems {
 public:
  enum class Empty : bool { keep, skip };  // what becomes of a part that is empty once unquoted

  InlineListItems(std::string_view inner, Empty empty) : rest_(inner), empty_(empty) {}

  std::optional<std::string_view> next();

 private:
  std::optional<std::string_view> rest_;
  Empty empty_;
};

// Every part yielded, even one that is empty after unquoting (`""`).
InlineListItems inline_scalar_list_items(std::string_view inner);
// Parts that are empty after unquoting are skipped.
InlineListItems inline_list_item_texts(std::string_view inner);

// The list items written under one key: its key line first, then the lines
// that belong to it (the caller decides which).
std::vector<std::string> parse_frontmatter_list_value(std::span<const std::string_view> lines);

namespace detail {
// At least two characters, the first and the last the same quotation mark.
bool is_quoted(std::string_view text);
// `text` without its enclosing quotation marks when quoted.
std::string_view unquote(std::string_view text);
}  // namespace detail

}  // namespace brelto::vault
