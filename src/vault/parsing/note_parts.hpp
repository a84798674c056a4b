#pragma once
// A note's text split once: the frontmatter block the note fence rule finds
// (frontmatter/split.hpp), the block's YAML document and the body. Made in
// one place and handed to the metadata, date, title, word-count, snippet and
// facet readers, so that a note is split and its YAML read once however many
// of them look at it.

#include <optional>
#include <string>
#include <string_view>

#include "frontmatter/split.hpp"
#include "vault/parsing/yaml_value.hpp"

namespace brelto::vault {

// The views point into `text`: the caller keeps that string alive and in
// place for as long as the parts are used.
struct NoteParts {
  std::string_view text;  // the whole note
  frontmatter::FrontmatterSplit split;
  // The lines of a closed block as written, when there are any: what the
  // line scanner reads and the order the known keys are taken in.
  std::optional<std::string_view> yaml;
  // The block's document; none without a block, for an unclosed or empty
  // block, a null document or YAML that does not parse.
  std::optional<YamlValue> data;
  // The block's document is not empty and does not parse.
  bool yaml_refused = false;
  // The text after a closed block, leading white space removed (note_body);
  // the whole text when there is no closed block.
  std::string_view body;
};

// One split, and one YAML read when the block holds a document: its lines
// joined with LF (a CR before each LF dropped) and trimmed.
NoteParts read_note_parts(std::string_view text);

// The lines after the closing line (after the opening line when the block
// is unclosed), each ended by LF with a CR before it dropped, leading empty
// lines removed; the whole text when there is no block or its YAML does not
// parse. Built on each call; only the links of a full entry need it.
std::string note_content(const NoteParts& note);

}  // namespace brelto::vault
