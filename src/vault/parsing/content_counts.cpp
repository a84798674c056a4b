/*
 * Counts the markdown structures of a note in two line-by-line passes over the same text.
 * count_text_blocks counts paragraph-like blocks after the frontmatter. count_note_content walks
 * the whole text as a small state machine: normal, inside a code fence, or inside a $$ math block.
 * It counts fences, diagrams, math, tables, lists, quotes, wikilinks and inline math. The
 * single-line classifiers are simplified markdown tests that both passes share, but each pass
 * keeps its own state.
 */
#include "vault/parsing/content_counts.hpp"

#include "frontmatter/split.hpp"
#include "text/lines.hpp"

namespace brelto::vault {
namespace {

// Both walks stop when the next line's offset is kEnd or lies past the text.
constexpr std::size_t kEnd = std::string_view::npos;

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view line) {
  while (!line.empty() && is_ascii_space(line.front())) line.remove_prefix(1);
  while (!line.empty() && is_ascii_space(line.back())) line.remove_suffix(1);
  return line;
}

// Counts the run of c starting at `at`; an offset at or past the end gives 0.
std::size_t run_length(std::string_view text, std::size_t at, char c) {
  std::size_t n = 0;
  while (at + n < text.size() && text[at + n] == c) ++n;
  return n;
}

// An opening fence: at most three of indentation, then at least three
// backquotes or tildes.
struct Fence {
  char mark = 0;
  std::size_t run = 0;
  std::size_t end = 0;  // offset after the run
};

bool opens_fence(std::string_view line, Fence& fence) {
  const std::size_t indent = text::indentation(line);
  // indent >= line.size() rejects a blank line or one made only of indentation.
  if (indent > 3 || indent >= line.size()) return false;
  const char mark = line[indent];
  if (mark != '`' && mark != '~') return false;
  const std::size_t run = run_length(line, indent, mark);
  if (run < 3) return false;
  // `end` is where the info string begins: for "  ```js", run is 3 and end is 5.
  fence = Fence{mark, run, indent + run};
  return true;
}

bool is_heading(std::string_view line) {
  const std::size_t indent = text::indentation(line);
  if (indent > 3) return false;
  const std::size_t hashes = run_length(line, indent, '#');
  if (hashes < 1 || hashes > 6) return false;
  const std::size_t after = indent + hashes;
  // "## Title" and "#" are headings; "#tag" and "#######" are not.
  return after == line.size() || line[after] == ' ' || line[after] == '\t';
}

bool is_thematic_break(std::string_view line) {
  const std::size_t indent = text::indentation(line);
  if (indent > 3 || indent >= line.size()) return false;
  const char mark = line[indent];
  if (mark != '*' && mark != '-' && mark != '_') return false;
  std::size_t marks = 0;
  // Spaces and tabs may separate the marks, so "- - -" gives three marks; any other character,
  // even a different mark, rejects the line.
  for (const char c : line.substr(indent)) {
    if (c == mark) {
      ++marks;
    } else if (c != ' ' && c != '\t') {
      return false;
    }
  }
  return marks >= 3;
}

std::uint64_t utf16_length(std::string_view text) {
  std::uint64_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // "é" (2 bytes) gives 1 unit, and a 4-byte emoji gives 2.
    if ((byte & 0xC0) != 0x80) ++units;  // every lead byte starts a character
    if (byte >= 0xF0) ++units;           // outside the BMP: a surrogate pair
  }
  return units;
}

bool is_delimiter_row(std::string_view line) {
  const std::string_view row = trim(line);
  // The row must start with a pipe and hold at least one dash, as in "|---|:-:|"; "| a |" fails on
  // the letter.
  if (row.size() < 3 || row.front() != '|') return false;
  bool dash = false;
  for (const char c : row) {
    if (c == '-') {
      dash = true;
    } else if (c != '|' && c != ':' && c != ' ' && c != '\t') {
      return false;
    }
  }
  return dash;
}

bool is_list_item(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && is_ascii_space(line[at])) ++at;
  if (at >= line.size()) return false;
  if (line[at] == '-' || line[at] == '*' || line[at] == '+') {
    ++at;
  } else {
    const std::size_t digits = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
    // A numbered marker needs at least one digit followed at once by . or ), as in "12. x" or "3)
    // x".
    if (at == digits || at >= line.size() || (line[at] != '.' && line[at] != ')')) return false;
    ++at;
  }
  // A space must follow the marker, so "-x" and "12.x" are not items.
  return at < line.size() && is_ascii_space(line[at]);
}

bool is_quote(std::string_view line) {
  const std::size_t indent = text::indentation(line);
  return indent <= 3 && indent < line.size() && line[indent] == '>';
}

bool equals_mermaid(std::string_view word) {
  constexpr std::string_view kMermaid = "mermaid";
  if (word.size() != kMermaid.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    // Case folding is ASCII only, so "Mermaid" and "MERMAID" both match.
    const char c = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] + ('a' - 'A')) : word[i];
    if (c != kMermaid[i]) return false;
  }
  return true;
}

void scan_inline(std::string_view line, NoteContentCounts& counts) {
  std::uint64_t dollars = 0;
  for (std::size_t i = 0; i < line.size();) {
    // Each "[[" counts as one wikilink, whether or not it is ever closed.
    if (line[i] == '[' && i + 1 < line.size() && line[i + 1] == '[') {
      ++counts.wikilinks;
      i += 2;
    } else if (line[i] == '$' && i + 1 < line.size() && line[i + 1] == '$') {
      i += 2;
    } else {
      if (line[i] == '$') ++dollars;
      ++i;
    }
  }
  // Single dollars are paired: 3 dollars give 1 inline formula, and the odd one is left over.
  counts.inline_math += dollars / 2;
}

}  // namespace

bool is_table_row_line(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return false;
  std::size_t next = 0;
  return trim(text::line_at(text, offset, next)).starts_with('|');
}

std::size_t count_text_blocks(std::string_view text) {
  std::size_t blocks = 0;
  bool open = false;
  bool in_fence = false;
  Fence fence;
  // After the frontmatter block, by the block count's own fence rule.
  const std::size_t body = frontmatter::body_offset_after_ascii_fences(text);
  // Starts after the frontmatter, so its fences and lines do not count as blocks.
  for (std::size_t at = body; at != kEnd && at < text.size();) {
    std::size_t next = 0;
    const std::string_view line = text::line_at(text, at, next);
    at = next;
    if (in_fence) {
      const std::string_view rest = line.substr(text::indentation(line));
      const std::size_t run = run_length(rest, 0, fence.mark);
      // A fence closes on a run of the same mark at least as long as the opening one, followed
      // only by spaces and tabs; "````" closes "```", "``" does not.
      if (run >= fence.run && text::only_spaces_and_tabs(rest.substr(run))) in_fence = false;
      continue;
    }
    // A blank line ends the open block, so the next non-blank line starts a new one.
    if (text::only_spaces_and_tabs(line)) {
      open = false;
      continue;
    }
    if (opens_fence(line, fence)) {
      in_fence = true;
      open = true;
      ++blocks;
      continue;
    }
    // A heading or thematic break starts a block even inside an open paragraph: "text" followed by
    // "# H" gives 2 blocks.
    if (!open || (text::indentation(line) <= 3 && (is_heading(line) || is_thematic_break(line)))) ++blocks;
    open = true;
  }
  return blocks;
}

NoteContentCounts count_note_content(std::string_view text) {
  NoteContentCounts counts;
  // `bytes` holds the UTF-16 code-unit count.
  counts.bytes = utf16_length(text);
  counts.blocks = count_text_blocks(text);

  // This pass starts at offset 0, frontmatter included, unlike the block count.
  enum class State { normal, code, math } state = State::normal;
  Fence fence;
  bool item = false;
  bool quote = false;
  for (std::size_t at = 0; at != kEnd && at < text.size();) {
    std::size_t next = 0;
    const std::string_view line = text::line_at(text, at, next);
    at = next;
    const std::string_view trimmed = trim(line);

    if (state == State::code) {
      // Here a line closes the fence when its trimmed text begins with a run of the mark at least
      // as long as the opening one; text after the run is allowed.
      if (run_length(trimmed, 0, fence.mark) >= fence.run) state = State::normal;
      continue;
    }
    if (state == State::math) {
      if (trimmed.size() >= 2 && trimmed.starts_with("$$")) state = State::normal;
      continue;
    }

    if (!line.empty() && opens_fence(line, fence)) {
      const std::string_view info = trim(line.substr(fence.end));
      std::size_t word = 0;
      while (word < info.size() && !is_ascii_space(info[word])) ++word;
      // Only the first word of the info string is compared, so "mermaid title" counts as a diagram
      // rather than a code block.
      if (equals_mermaid(info.substr(0, word))) {
        ++counts.mermaid;
      } else {
        ++counts.code_blocks;
      }
      state = State::code;
      item = quote = false;
      continue;
    }
    if (trimmed.size() >= 2 && trimmed.starts_with("$$")) {
      ++counts.block_math;
      // "$$x$$" and "$$$$" close on their own line and enter no math state, while "$$" alone does;
      // searching from offset 3 skips the opening "$$".
      const bool closes_itself = trimmed.substr(2).starts_with("$$") || trimmed.find("$$", 3) != kEnd;
      if (!closes_itself) state = State::math;
      item = quote = false;
      continue;
    }
    // `at` already holds the offset of the following line, so both this test and `second` read
    // that following line.
    if (at != kEnd && is_table_row_line(text, at)) {
      item = quote = false;
      std::size_t after = 0;
      const std::string_view second = text::line_at(text, at, after);
      if (!is_delimiter_row(second)) continue;  // the next line is walked as usual
      ++counts.tables;
      counts.table_rows += 2;
      at = after;
      if (at != kEnd) text::line_at(text, at, at);  // the line after the delimiter row is passed over
      // Each further consecutive line starting with a pipe adds a row; the first other line ends
      // the table and is then walked as usual.
      while (at != kEnd && is_table_row_line(text, at)) {
        ++counts.table_rows;
        text::line_at(text, at, at);
      }
      continue;
    }

    const bool is_item = is_list_item(line);
    const bool is_quote_line = is_quote(line);
    if (is_item) {
      ++counts.list_items;
      // A list is counted at an item line that follows a non-item line, so consecutive items form
      // one list and a blank line between items starts another.
      if (!item) ++counts.lists;
    }
    // A quote is counted the same way, once per run of consecutive quote lines.
    if (is_quote_line && !quote) ++counts.quotes;
    // Inline scanning covers every line that reaches this point, headings and items included, but
    // no line inside a fence or math block.
    scan_inline(line, counts);
    item = is_item;
    quote = is_quote_line;
  }
  return counts;
}

}  // namespace brelto::vault
