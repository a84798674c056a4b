// The line scanner that reads a frontmatter block without a YAML parser
// (the fallback for blocks YAML refuses), with its pieces: keys of lines,
// scalar values, inline lists and block lists.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "support/fuzz_support.hpp"
#include "vault/parsing/frontmatter_lines.hpp"
#include "vault/parsing/note_metadata.hpp"
#include "vault/parsing/note_parts.hpp"

namespace vault = brelto::vault;

namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    const std::size_t feed = text.find('\n');
    lines.push_back(text.substr(0, feed));
    if (feed == std::string_view::npos) return lines;
    text.remove_prefix(feed + 1);
  }
}

void drain(vault::InlineListItems items, std::string_view inner) {
  std::size_t count = 0;
  while (auto item = items.next()) {
    // Items are views into the text between the brackets.
    BRELTO_FUZZ_CHECK(item->empty() ||
                      (item->data() >= inner.data() && item->data() + item->size() <= inner.data() + inner.size()));
    BRELTO_FUZZ_CHECK(++count <= inner.size() + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brelto::fuzz::quiet_logging();
  const std::string_view text = brelto::fuzz::as_text(data, size);

  const vault::FrontmatterValueMap values = vault::scan_frontmatter_lines(text);
  for (const auto& [key, value] : values) {
    (void)value.dump(-1, ' ', false, brelto::json::Value::error_handler_t::replace);
  }

  const std::vector<std::string_view> lines = lines_of(text);
  for (std::string_view line : lines) {
    if (auto key = vault::frontmatter_line_key(line)) BRELTO_FUZZ_CHECK(key->size() <= line.size());
    (void)vault::parse_frontmatter_scalar(line);
  }
  (void)vault::parse_frontmatter_list_value(lines);

  drain(vault::inline_scalar_list_items(text), text);
  drain(vault::inline_list_item_texts(text), text);

  // The whole text as a note whose block YAML did not take.
  vault::NoteParts note = vault::read_note_parts(text);
  note.data.reset();
  if (auto map = vault::frontmatter_value_map(note)) (void)map->size();
  (void)vault::parse_note_metadata(note);
  return 0;
}
