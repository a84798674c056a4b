/*
 * Splits a note once and reads its YAML once. read_note_parts records the split, the body and the
 * raw block lines, then rejoins the block's lines with LF, trims them and parses the result,
 * setting yaml_refused when parsing fails. note_content later rebuilds the text after the block
 * from the split alone.
 */
#include "vault/parsing/note_parts.hpp"

#include <cstddef>
#include <variant>

#include "text/lines.hpp"
#include "text/unicode.hpp"
#include "vault/parsing/yaml_reader.hpp"

namespace brelto::vault {
namespace {

// The lines from `at` on, each followed by LF, leading LFs removed.
std::string content_from(std::string_view text, std::size_t at) {
  std::string content;
  // npos gives an empty string.
  if (at == std::string_view::npos) return content;
  content.reserve(text.size() - at);
  while (at != std::string_view::npos && at < text.size()) {
    std::size_t next = 0;
    const std::string_view line = text::line_at(text, at, next);
    // Only empty lines before the first non-empty one are dropped, so "\n\nA\n\nB" gives
    // "A\n\nB\n".
    if (!line.empty() || !content.empty()) {
      content += line;
      content += '\n';
    }
    at = next;
  }
  return content;
}

}  // namespace

NoteParts read_note_parts(std::string_view text) {
  NoteParts note;
  note.text = text;
  note.split = frontmatter::split_frontmatter(text);
  note.body = frontmatter::note_body(note.split).value_or(text);
  const auto* found = std::get_if<frontmatter::frontmatter_split::Found>(&note.split);
  if (found == nullptr) return note;
  // The raw lines are kept even when parsing fails, so the line scanner can still read them.
  if (!found->yaml.empty()) note.yaml = found->yaml;

  std::string yaml;
  yaml.reserve(found->yaml.size());
  for (std::size_t line_start = 0; line_start < found->yaml.size();) {
    std::size_t next = 0;
    const std::string_view line = text::line_at(found->yaml, line_start, next);
    // LF goes between lines only, with none after the last one.
    if (line_start != 0) yaml += '\n';
    yaml += line;
    line_start = next;
  }
  const std::string_view document = text::trim_white_space(yaml);
  // A block of only white space is neither parsed nor marked refused.
  if (document.empty()) return note;
  auto value = read_yaml_document(document);
  if (!value) {
    note.yaml_refused = true;
    return note;
  }
  // A null document leaves `data` empty without marking a refusal.
  if (!value->is_null()) note.data = std::move(*value);
  return note;
}

std::string note_content(const NoteParts& note) {
  if (const auto* unclosed = std::get_if<frontmatter::frontmatter_split::Unclosed>(&note.split)) {
    // For an unclosed block, `rest` is taken from its start.
    return content_from(unclosed->rest, 0);
  }
  const auto* found = std::get_if<frontmatter::frontmatter_split::Found>(&note.split);
  if (found == nullptr || note.yaml_refused) return std::string(note.text);
  // The content starts on the line after the closing line.
  const std::size_t feed = found->body.find('\n');
  // `found->body` begins on the closing line. Without an LF the closing line ends the text, so the
  // content is empty.
  return feed == std::string_view::npos ? std::string() : content_from(found->body, feed + 1);
}

}  // namespace brelto::vault
