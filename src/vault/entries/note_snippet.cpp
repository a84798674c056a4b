/*
 * Turns a note's body into the short excerpt of the note list. A leading title heading is dropped
 * first. The remaining lines are split at LF with a CR before it removed, and the prose lines are
 * joined with single spaces. When no prose line is found, the heading texts are joined instead.
 * Inline Markdown is stripped from the joined text, which is then trimmed and cut to
 * `snippet_max_bytes` at a character boundary.
 */
#include "vault/entries/note_snippet.hpp"

#include <vector>

#include "text/unicode.hpp"
#include "vault/parsing/inline_markdown.hpp"
#include "vault/parsing/note_parts.hpp"

namespace brelto::vault {
namespace {

// Calls `each` with every line of `text` split at LF, a CR before the LF
// dropped.
template <class Each>
void for_each_line(std::string_view text, Each&& each) {
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find('\n', start);
    // The last line has no LF and keeps the rest of the text, so text ending in LF yields a final
    // empty line; every caller skips empty lines.
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    each(line);
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

// The body without a title heading on its first non-empty line.
std::string_view snippet_source(std::string_view body) {
  std::size_t start = 0;
  // `<=` lets a body ending in LF look at its empty tail; the `break` stops the loop after the
  // last line.
  while (start <= body.size()) {
    const auto end = body.find('\n', start);
    const std::string_view line =
        text::trim_white_space(body.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (!line.empty()) {
      // Only the first non-empty line is tested, and only "# " counts: for the body "\n#
      // Title\nText" the source is "Text", while "## Intro" or "#Title" leave the body whole.
      if (!line.starts_with("# ")) return body;
      return end == std::string_view::npos ? std::string_view{} : body.substr(end + 1);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return body;
}

// One list marker at the start of a line: "* ", "- ", "+ ", or one to three
// digits followed by ". ".
std::string_view without_list_marker(std::string_view line) {
  if (line.starts_with("* ") || line.starts_with("- ") || line.starts_with("+ ")) return line.substr(2);
  const auto dot = line.find(". ");
  // The first ". " must follow one to three digits: "12. item" gives "item", while "1234. x", ".
  // x" and "a. b" are kept as they are.
  if (dot == std::string_view::npos || dot == 0 || dot > 3) return line;
  for (std::size_t i = 0; i < dot; ++i) {
    if (line[i] < '0' || line[i] > '9') return line;
  }
  return line.substr(dot + 2);
}

void join(std::string& out, std::string_view part) {
  if (!out.empty()) out += ' ';
  out += part;
}

// The joined text with inline Markdown removed, trimmed.
std::string finished(const std::string& joined) { return std::string(text::trim_white_space(strip_inline_markdown(joined))); }

std::string text_lines(std::string_view source) {
  std::string joined;
  bool first = true;
  for_each_line(source, [&](std::string_view line) {
    const std::string_view trimmed = text::trim_white_space(line);
    // Any line starting with '#' is skipped here, `#tag` lines included; heading_lines is the only
    // place heading text is used.
    if (trimmed.empty() || trimmed.starts_with('#')) return;
    // This skips fence lines such as "```python" and rule lines of three or more dashes, but not
    // the code between fences. A bare "--" is kept.
    if (trimmed.size() > 2 && (trimmed.starts_with("```") || trimmed.starts_with("---"))) return;
    // The marker is looked for after leading white space only, so an indented "  - item" still
    // loses its "- ".
    const std::string_view taken = without_list_marker(text::trim_white_space_start(line));
    if (!first) joined += ' ';
    joined += taken;
    first = false;
  });
  return finished(joined);
}

std::string heading_lines(std::string_view source) {
  std::string joined;
  for_each_line(source, [&](std::string_view line) {
    const std::string_view trimmed = text::trim_white_space(line);
    const auto hashes = trimmed.find_first_not_of('#');
    // `hashes == 0` means the line has no '#', and npos means it is all '#'. A space must follow
    // the hashes, so "## Goals" gives "Goals", while "##Goals" and "#tag" are skipped.
    if (hashes == 0 || hashes == std::string_view::npos || trimmed[hashes] != ' ') return;
    const std::string_view heading = text::trim_white_space(trimmed.substr(hashes + 1));
    if (!heading.empty()) join(joined, heading);
  });
  return finished(joined);
}

// The largest character boundary not beyond `limit`.
std::size_t boundary_before(std::string_view text, std::size_t limit) {
  while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
  return limit;
}

}  // namespace

std::string note_snippet(std::string_view text) { return note_snippet(read_note_parts(text)); }

std::string note_snippet(const NoteParts& note) {
  const std::string_view source = snippet_source(note.body);
  std::string snippet = text_lines(source);
  if (snippet.empty()) snippet = heading_lines(source);
  // With "..." added, the result is at most 163 bytes.
  if (snippet.size() > snippet_max_bytes) {
    snippet.resize(boundary_before(snippet, snippet_max_bytes));
    snippet += "...";
  }
  return snippet;
}

}  // namespace brelto::vault
