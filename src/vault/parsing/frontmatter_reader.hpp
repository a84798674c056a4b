#pragma once
// The YAML frontmatter reader in an owned form: a note's frontmatter block
// parsed as one YAML document, and the note's content after the block. The
// readers of a note take its NoteParts (note_parts.hpp) instead, which this
// is built from.

#include <optional>
#include <string>
#include <string_view>

#include "vault/parsing/yaml_value.hpp"

namespace brelto::vault {

struct NoteFrontmatter {
  // The block's document; none without a block, for an unclosed or empty
  // block, a null document or YAML that does not parse.
  std::optional<YamlValue> data;
  // The lines after the closing line (after the opening line when the block
  // is unclosed), each ended by LF with a CR before it dropped, leading LFs
  // removed; the whole text when there is no block or its YAML does not
  // parse.
  std::string content;
};

// The block is the one `split_frontmatter` finds (a fence line of three
// dashes, trailing white space allowed, first in the text or after a
// byte-order mark). Its lines, joined with LF and trimmed, are the document.
NoteFrontmatter read_note_frontmatter(std::string_view text);

}  // namespace brelto::vault
