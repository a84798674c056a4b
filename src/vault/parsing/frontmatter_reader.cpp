#include "vault/parsing/frontmatter_reader.hpp"

#include <cstddef>

#include "vault/parsing/unicode_text.hpp"
#include "vault/parsing/yaml_reader.hpp"

namespace brelto::vault {
namespace {

// The line starting at `at` without its LF (and a CR before that LF);
// `next` gets the offset after the LF, or npos after the last line.
std::string_view line_at(std::string_view text, std::size_t at, std::size_t& next) {
  const auto lf = text.find('\n', at);
  if (lf == std::string_view::npos) {
    next = std::string_view::npos;
    return text.substr(at);
  }
  next = lf + 1;
  std::string_view line = text.substr(at, lf - at);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool is_fence_line(std::string_view line) { return detail::trim_white_space_end(line) == "---"; }

// The lines from `at` on, each followed by LF, leading LFs removed.
std::string content_from(std::string_view text, std::size_t at) {
  std::string content;
  if (at == std::string_view::npos) return content;
  content.reserve(text.size() - at);
  while (at != std::string_view::npos && at < text.size()) {
    std::size_t next = 0;
    const std::string_view line = line_at(text, at, next);
    if (!line.empty() || !content.empty()) {
      content += line;
      content += '\n';
    }
    at = next;
  }
  return content;
}

}  // namespace

NoteFrontmatter read_note_frontmatter(std::string_view text) {
  NoteFrontmatter result;
  std::size_t at = 0;
  if (!is_fence_line(line_at(text, 0, at))) {
    result.content = std::string(text);
    return result;
  }
  const std::size_t block_start = at;
  std::size_t block_end = std::string_view::npos;
  std::size_t after_block = std::string_view::npos;
  while (at != std::string_view::npos && at < text.size()) {
    std::size_t next = 0;
    const std::string_view line = line_at(text, at, next);
    if (is_fence_line(line)) {
      block_end = at;
      after_block = next;
      break;
    }
    at = next;
  }
  if (block_end == std::string_view::npos) {
    result.content = content_from(text, block_start);
    return result;
  }

  std::string yaml;
  yaml.reserve(block_end - block_start);
  for (std::size_t line_start = block_start; line_start < block_end;) {
    std::size_t next = 0;
    const std::string_view line = line_at(text, line_start, next);
    if (line_start != block_start) yaml += '\n';
    yaml += line;
    line_start = next;
  }
  const std::string_view document = detail::trim_white_space(yaml);
  if (!document.empty()) {
    auto value = read_yaml_document(document);
    if (!value) {
      result.content = std::string(text);
      return result;
    }
    if (!value->is_null()) result.data = std::move(*value);
  }
  result.content = content_from(text, after_block);
  return result;
}

}  // namespace brelto::vault
