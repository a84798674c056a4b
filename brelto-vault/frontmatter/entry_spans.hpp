#pragma once
// Where each top-level entry of a frontmatter block lies, as the YAML parser
// sees it: the whole lines from its key to the last line its value occupies,
// whatever the value's form (block or flow lists, nested mappings, block
// scalars, multi-line scalars). Edits replace or remove exactly these lines.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brelto::frontmatter::detail {

struct FrontmatterEntrySpan {
  // The key as the YAML reader takes it (an alias gives its anchor's text);
  // none for a key that is a list or a mapping.
  std::optional<std::string> key;
  std::size_t begin = 0;  // start of the key's line
  std::size_t end = 0;    // after the line end of the value's last line
  // The value ends the document with a block scalar (`|` or `>`): the
  // reader trims the block, so a line written after it would give that
  // scalar back the final line feed or blanks the trim takes from it.
  bool open_at_end = false;
};

struct FrontmatterEntries {
  std::vector<FrontmatterEntrySpan> entries;  // in document order, not overlapping
  std::size_t indent = 0;                     // spaces before the keys on their lines
  // Where an entry added at the end goes: after the line end of the
  // document's last line, so that trailing blank lines stay behind it.
  std::size_t append_at = 0;
};

// The entries of `block`, the lines between the fences with the line end of
// the last one. The document is the block trimmed of white space, as the
// frontmatter reader parses it. None when it does not parse as one YAML
// document (an alias to an unknown anchor included), or when its root is
// something other than a block mapping (an empty document has no entries).
std::optional<FrontmatterEntries> frontmatter_entry_spans(std::string_view block);

}  // namespace brelto::frontmatter::detail
