#include "frontmatter/entry_spans.hpp"

#include <yaml.h>

#include <unordered_map>

#include "text/unicode.hpp"
#include "yaml/yaml_events.hpp"

namespace brelto::frontmatter::detail {
namespace {

unsigned char byte_at(std::string_view text, std::size_t at) { return static_cast<unsigned char>(text[at]); }

using Events = yaml::YamlEvents;

// libyaml's marks count code points (a CR LF counts two); this gives their
// byte offsets. The parser has checked that the text is UTF-8.
class ByteOffsets {
 public:
  explicit ByteOffsets(std::string_view text) {
    starts_.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if ((byte_at(text, i) & 0xC0) != 0x80) starts_.push_back(i);
    }
    starts_.push_back(text.size());
  }
  std::size_t of(std::size_t index) const { return index < starts_.size() ? starts_[index] : starts_.back(); }
  std::size_t code_points() const { return starts_.size() - 1; }

 private:
  std::vector<std::size_t> starts_;
};

// Entries are whole lines as the fences count them, ended by LF.

// Start of the line that holds the byte at `at`.
std::size_t line_start(std::string_view text, std::size_t at) {
  const std::size_t feed = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
  return feed == std::string_view::npos ? 0 : feed + 1;
}

// After the first LF from `at` on; the end of the text without one.
std::size_t line_end_from(std::string_view text, std::size_t at) {
  const std::size_t feed = text.find('\n', at);
  return feed == std::string_view::npos ? text.size() : feed + 1;
}

bool is_white(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool only_of(std::string_view text, std::string_view characters) {
  return text.find_first_not_of(characters) == std::string_view::npos;
}

// YAML also breaks lines at a lone CR, NEL, LS and PS; a block with one of
// those is left to the line rule.
bool has_other_line_break(std::string_view text) {
  for (std::size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', cr + 1)) {
    if (cr + 1 == text.size() || text[cr + 1] != '\n') return true;
  }
  return text.find("\xC2\x85") != std::string_view::npos || text.find("\xE2\x80\xA8") != std::string_view::npos ||
         text.find("\xE2\x80\xA9") != std::string_view::npos;
}

// True when every line outside the entries is blank or a comment: nothing
// of the document (an explicit key's `?` on a line of its own, a document
// end marker) lies where no entry accounts for it.
bool entries_cover_content(std::string_view block, const std::vector<FrontmatterEntrySpan>& entries) {
  auto entry = entries.begin();
  for (std::size_t at = 0; at < block.size();) {
    const std::size_t end = line_end_from(block, at);
    while (entry != entries.end() && entry->end <= at) ++entry;
    const bool covered = entry != entries.end() && entry->begin <= at;
    if (!covered) {
      const std::string_view line = block.substr(at, end - at);
      const std::size_t first = line.find_first_not_of(" \t\r\n");
      if (first != std::string_view::npos && line[first] != '#') return false;
    }
    at = end;
  }
  return true;
}

// How far a node's content reaches, in code points.
struct Extent {
  bool any = false;
  std::size_t end = 0;
  bool block = false;  // the furthest content is a block scalar

  void widen(std::size_t to, bool is_block = false) {
    if (any && to <= end) return;
    any = true;
    end = to;
    block = is_block;
  }
};

std::string anchor_name(const yaml_char_t* anchor) {
  return anchor == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(anchor));
}

// The anchors of the nodes finished so far, with the text of those that
// are scalars (an alias may stand for a key).
using Anchors = std::unordered_map<std::string, std::optional<std::string>>;

// Consumes the events of the node whose first event is the current one. An
// alias to an anchor not in `anchors` fails, as it does in the reader.
bool consume_node(Events& events, Extent& extent, Anchors& anchors) {
  struct Open {
    bool flow;           // written in flow style
    std::string anchor;  // known once the collection is finished
  };
  std::vector<Open> open;
  for (;;) {
    const yaml_event_t& event = events.event();
    switch (event.type) {
      case YAML_SCALAR_EVENT: {
        const auto& scalar = event.data.scalar;
        if (scalar.anchor != nullptr) {
          anchors.insert_or_assign(anchor_name(scalar.anchor),
                                   std::string(reinterpret_cast<const char*>(scalar.value), scalar.length));
        }
        // An empty value is marked after its `-` or `:`, or for an explicit
        // key without a value at the next token.
        const bool block = scalar.style == YAML_LITERAL_SCALAR_STYLE || scalar.style == YAML_FOLDED_SCALAR_STYLE;
        extent.widen(event.end_mark.index, block);
        break;
      }
      case YAML_ALIAS_EVENT:
        if (!anchors.contains(anchor_name(event.data.alias.anchor))) return false;
        extent.widen(event.end_mark.index);
        break;
      case YAML_SEQUENCE_START_EVENT:
        open.push_back(Open{event.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE,
                            anchor_name(event.data.sequence_start.anchor)});
        break;
      case YAML_MAPPING_START_EVENT:
        open.push_back(Open{event.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE,
                            anchor_name(event.data.mapping_start.anchor)});
        break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        // A block collection ends at the next token, past any comment or
        // blank line; only a flow one ends at its own bracket.
        if (open.empty()) return false;
        if (open.back().flow) extent.widen(event.end_mark.index);
        if (!open.back().anchor.empty()) anchors.insert_or_assign(std::move(open.back().anchor), std::nullopt);
        open.pop_back();
        break;
      default:
        return false;
    }
    if (open.empty()) return true;
    if (!events.next()) return false;
  }
}

struct RawEntry {
  std::optional<std::string> key;
  std::size_t key_start = 0;
  Extent extent;
};

}  // namespace

std::optional<FrontmatterEntries> frontmatter_entry_spans(std::string_view block) {
  const std::string_view document = text::trim_white_space(block);
  const auto base = static_cast<std::size_t>(document.data() - block.data());
  FrontmatterEntries result;
  result.append_at = line_end_from(block, base + document.size());

  if (has_other_line_break(document)) return std::nullopt;

  Events events(document);
  if (!events.next() || !events.next()) return std::nullopt;  // stream start, then a document or the end
  if (events.type() == YAML_STREAM_END_EVENT) return result;  // comments only
  if (!events.next()) return std::nullopt;
  if (events.type() != YAML_MAPPING_START_EVENT ||
      events.event().data.mapping_start.style != YAML_BLOCK_MAPPING_STYLE) {
    return std::nullopt;
  }

  std::vector<RawEntry> raw;
  Anchors anchors;
  for (;;) {
    if (!events.next()) return std::nullopt;
    if (events.type() == YAML_MAPPING_END_EVENT) break;
    RawEntry entry;
    entry.key_start = events.event().start_mark.index;
    if (events.type() == YAML_SCALAR_EVENT) {
      const auto& scalar = events.event().data.scalar;
      entry.key.emplace(reinterpret_cast<const char*>(scalar.value), scalar.length);
    } else if (events.type() == YAML_ALIAS_EVENT) {
      const auto anchored = anchors.find(anchor_name(events.event().data.alias.anchor));
      if (anchored != anchors.end()) entry.key = anchored->second;
    }
    if (!consume_node(events, entry.extent, anchors) || !events.next() ||
        !consume_node(events, entry.extent, anchors)) {
      return std::nullopt;
    }
    raw.push_back(std::move(entry));
  }
  // Exactly one document: the reader refuses a second one.
  if (!events.next() || events.type() != YAML_DOCUMENT_END_EVENT) return std::nullopt;
  if (!events.next() || events.type() != YAML_STREAM_END_EVENT) return std::nullopt;

  const ByteOffsets offsets(document);
  for (RawEntry& entry : raw) {
    FrontmatterEntrySpan span;
    span.key = std::move(entry.key);
    const std::size_t key_start = base + offsets.of(entry.key_start);
    span.begin = line_start(block, key_start);
    // Only indentation or the explicit-key mark may stand before a key.
    if (!only_of(block.substr(span.begin, key_start - span.begin), " \t?")) return std::nullopt;
    const Extent& extent = entry.extent;
    // A block scalar's end lies past its trailing line breaks and the
    // indentation of the next line (an empty value's may too); the entry's
    // last line is the last one with text.
    std::size_t end = extent.any ? base + offsets.of(extent.end) : key_start;
    while (end > key_start && is_white(byte_at(block, end - 1))) --end;
    span.end = line_end_from(block, end);
    span.open_at_end = extent.block && extent.end >= offsets.code_points();
    if (!result.entries.empty() && span.begin < result.entries.back().end) return std::nullopt;
    result.entries.push_back(std::move(span));
  }
  if (!entries_cover_content(block, result.entries)) return std::nullopt;
  if (!result.entries.empty()) {
    // The keys' column in the document the reader parses (its first line
    // has lost its indentation to the trim).
    const std::size_t first = offsets.of(raw.front().key_start);
    const std::size_t start = line_start(document, first);
    const std::string_view before = document.substr(start, first - start);
    result.indent = before.find_first_not_of(' ');
    if (result.indent == std::string_view::npos) result.indent = before.size();
  }
  return result;
}

}  // namespace brelto::frontmatter::detail
