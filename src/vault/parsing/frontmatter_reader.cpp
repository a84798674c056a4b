/*
 * Splits the note once and renders its content before the parsed document is moved out of the
 * parts.
 */
#include "vault/parsing/frontmatter_reader.hpp"

#include <utility>

#include "vault/parsing/note_parts.hpp"

namespace brelto::vault {

NoteFrontmatter read_note_frontmatter(std::string_view text) {
  NoteParts note = read_note_parts(text);
  std::string content = note_content(note);
  return NoteFrontmatter{std::move(note.data), std::move(content)};
}

}  // namespace brelto::vault
