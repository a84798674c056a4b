#pragma once
// Counts of a note's structure sent to the editor with every note read:
// blocks, tables, lists, code and math, wikilinks, quotes and Mermaid
// diagrams. A fast line scan, not a Markdown parser.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brelto::vault {

struct NoteContentCounts {
  std::uint64_t bytes = 0;  // the length in UTF-16 code units
  std::uint64_t blocks = 0;
  std::uint64_t tables = 0;
  std::uint64_t table_rows = 0;
  std::uint64_t lists = 0;
  std::uint64_t list_items = 0;
  std::uint64_t code_blocks = 0;  // fenced blocks that are not Mermaid diagrams
  std::uint64_t block_math = 0;
  std::uint64_t inline_math = 0;
  std::uint64_t wikilinks = 0;
  std::uint64_t quotes = 0;
  std::uint64_t mermaid = 0;

  bool operator==(const NoteContentCounts&) const = default;
};

NoteContentCounts count_note_content(std::string_view text);

// Blocks of the text after its frontmatter: paragraphs, headings, thematic
// breaks and fenced blocks.
std::size_t count_text_blocks(std::string_view text);

// True when the line starting at `offset`, trimmed, begins with `|`.
bool is_table_row_line(std::string_view text, std::size_t offset);

}  // namespace brelto::vault
