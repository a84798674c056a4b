#include "frontmatter/edit.hpp"

#include <vector>

#include "frontmatter/entry_spans.hpp"
#include "frontmatter/keys.hpp"
#include "frontmatter/render.hpp"
#include "frontmatter/split.hpp"
#include "text/unicode.hpp"

namespace brelto::frontmatter {
namespace {

using detail::FrontmatterEntries;
using detail::FrontmatterEntrySpan;

bool is_removal(const std::optional<FrontmatterValue>& value) {
  return !value || std::holds_alternative<std::monostate>(*value);
}

bool is_indented(std::string_view line) { return line.starts_with(' ') || line.starts_with('\t'); }

bool is_list_item(std::string_view line) { return line == "-" || line.starts_with("- ") || line.starts_with("-\t"); }

// True when nothing but a comment follows the colon of a key line: the
// value, if any, stands on the lines below. `key` is a view into `line`.
bool value_below(std::string_view line, std::string_view key) {
  const auto after_key = static_cast<std::size_t>(key.data() - line.data()) + key.size();
  const std::size_t colon = line.find(':', after_key);
  if (colon == std::string_view::npos) return false;
  const std::string_view rest = text::trim_white_space(line.substr(colon + 1));
  return rest.empty() || rest.starts_with('#');
}

// The entries of a block the YAML parser refuses, by a cautious line rule:
// only a key at the start of its line counts, and its value takes the
// indented lines below it (with blank lines between them), or, when the
// key line holds no value, also `- ` items at the line start. So a broken
// block never loses lines that may belong to another key.
FrontmatterEntries line_entries(std::string_view block) {
  struct Line {
    std::size_t begin;
    std::size_t end;  // after the LF
    std::string_view content;
  };
  std::vector<Line> lines;
  for (std::size_t at = 0; at < block.size();) {
    const std::size_t feed = block.find('\n', at);
    const std::size_t end = feed == std::string_view::npos ? block.size() : feed + 1;
    std::string_view content = block.substr(at, (feed == std::string_view::npos ? block.size() : feed) - at);
    if (content.ends_with('\r')) content.remove_suffix(1);
    lines.push_back(Line{at, end, content});
    at = end;
  }

  FrontmatterEntries result;
  result.append_at = block.size();
  for (std::size_t i = 0; i < lines.size();) {
    const std::string_view line = lines[i].content;
    const auto key = is_indented(line) ? std::nullopt : frontmatter_edit_line_key(line);
    if (!key) {
      ++i;
      continue;
    }
    const bool items = value_below(line, *key);
    std::size_t last = i;
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      const std::string_view next = lines[j].content;
      if (is_indented(next) || (items && is_list_item(next))) {
        last = j;
      } else if (!next.empty()) {
        break;
      }
    }
    result.entries.push_back(FrontmatterEntrySpan{std::string(*key), lines[i].begin, lines[last].end, false});
    i = last + 1;
  }
  return result;
}

// After the blank lines (nothing but spaces, tabs and a CR) from `at` on: a
// removed entry takes them along.
std::size_t after_blank_lines(std::string_view block, std::size_t at) {
  for (;;) {
    const std::size_t feed = block.find('\n', at);
    if (feed == std::string_view::npos) return at;
    if (block.substr(at, feed - at).find_first_not_of(" \t\r") != std::string_view::npos) return at;
    at = feed + 1;
  }
}

// `text` with `indent` spaces before each of its non-empty lines.
std::string indented(std::string_view text, std::size_t indent) {
  if (indent == 0) return std::string(text);
  std::string out;
  for (;;) {
    const std::size_t feed = text.find('\n');
    const std::string_view line = text.substr(0, feed);
    if (!line.empty()) out.append(indent, ' ');
    out += line;
    if (feed == std::string_view::npos) return out;
    out += '\n';
    text.remove_prefix(feed + 1);
  }
}

}  // namespace

std::optional<std::string_view> frontmatter_edit_line_key(std::string_view line) {
  const std::string_view rest = text::trim_white_space_start(line);
  if (rest.empty()) return std::nullopt;
  if (rest.front() == '\'' || rest.front() == '"') {
    const std::size_t close = rest.find(rest.front(), 1);
    if (close == std::string_view::npos) return std::nullopt;
    if (!text::trim_white_space_start(rest.substr(close + 1)).starts_with(':')) return std::nullopt;
    return rest.substr(1, close - 1);
  }
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view key = text::trim_white_space(rest.substr(0, colon));
  if (key.empty()) return std::nullopt;
  return key;
}

Result<std::string> edit_frontmatter_key(std::string_view text, std::string_view key,
                                         const std::optional<FrontmatterValue>& value) {
  const bool removal = is_removal(value);
  const FrontmatterSplit split = split_frontmatter(text);
  if (std::holds_alternative<frontmatter_split::NoBlock>(split)) {
    if (removal) return std::string(text);
    // A byte-order mark stays first; the new block follows it.
    const std::size_t start = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    std::string out(text.substr(0, start));
    out += "---\n";
    out += render_frontmatter_line(key, *value).front();
    out += "\n---\n";
    out += text.substr(start);
    return out;
  }
  if (std::holds_alternative<frontmatter_split::Unclosed>(split)) {
    return fail("Malformed frontmatter: no closing ---");
  }
  const auto& found = std::get<frontmatter_split::Found>(split);
  // The lines between the fences, with the line end of the last one; every
  // byte outside the entry that changes is kept as it was.
  const auto block_begin = static_cast<std::size_t>(found.yaml.data() - text.data());
  const auto block_end = static_cast<std::size_t>(found.body.data() - text.data()) - 3;
  const std::string_view block = text.substr(block_begin, block_end - block_begin);

  auto parsed = detail::frontmatter_entry_spans(block);
  const bool structured = parsed.has_value();
  const FrontmatterEntries entries = structured ? std::move(*parsed) : line_entries(block);
  std::vector<const FrontmatterEntrySpan*> matches;
  for (const FrontmatterEntrySpan& entry : entries.entries) {
    if (entry.key && frontmatter_keys_equal(*entry.key, key)) matches.push_back(&entry);
  }
  if (removal && matches.empty()) return std::string(text);

  std::string entry;
  if (!removal) {
    entry = indented(render_frontmatter_line(key, *value).front(), entries.indent);
    entry += found.newline;
  }
  std::string edited;
  if (!matches.empty()) {
    // A key written more than once keeps its first place and one entry.
    std::size_t at = 0;
    for (const FrontmatterEntrySpan* match : matches) {
      edited += block.substr(at, match->begin - at);
      const bool replaced = !removal && match == matches.front();
      if (replaced) edited += entry;
      at = replaced ? match->end : after_blank_lines(block, match->end);
    }
    edited += block.substr(at);
    if (edited.empty()) edited = found.newline;  // an emptied block keeps one empty line
  } else if (block.find_first_not_of("\r\n") == std::string_view::npos) {
    edited = entry;
  } else {
    std::size_t at = entries.append_at;
    // Appended after a last block scalar, the new entry would change that
    // scalar's value; it goes in front of that entry instead (unless the
    // entry's line is indented otherwise, the trimmed first line).
    if (!entries.entries.empty() && entries.entries.back().open_at_end) {
      const std::size_t last = entries.entries.back().begin;
      if (block.substr(last).find_first_not_of(' ') == entries.indent) at = last;
    }
    edited = block.substr(0, at);
    edited += entry;
    edited += block.substr(at);
  }

  // An entry whose anchor another key refers to cannot go; such an edit is
  // refused rather than leave a block the reader no longer parses.
  if (structured && !detail::frontmatter_entry_spans(edited)) {
    return fail("Cannot edit frontmatter key " + std::string(key) + ": the YAML would no longer parse");
  }
  std::string out;
  out.reserve(text.size() + edited.size());
  out += text.substr(0, block_begin);
  out += edited;
  out += text.substr(block_end);
  return out;
}

}  // namespace brelto::frontmatter
