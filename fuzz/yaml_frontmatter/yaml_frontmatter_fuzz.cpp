// The YAML frontmatter reader and what is built on its value: the whole
// note through read_note_frontmatter, the metadata, the dates and the title;
// and the raw text as one YAML document.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/fuzz_support.hpp"
#include "vault/parsing/frontmatter_reader.hpp"
#include "vault/parsing/note_dates.hpp"
#include "vault/parsing/note_metadata.hpp"
#include "vault/parsing/note_parts.hpp"
#include "vault/parsing/note_titles.hpp"
#include "vault/parsing/yaml_json.hpp"
#include "vault/parsing/yaml_reader.hpp"

namespace vault = brelto::vault;

namespace {

// The value is well formed: it converts to JSON without throwing, and
// nests no deeper than the reader allows.
std::size_t depth_of(const vault::YamlValue& value) {
  std::size_t deepest = 0;
  if (value.kind() == vault::YamlValue::Kind::list) {
    for (const auto& item : value.as_list()) deepest = std::max(deepest, depth_of(item));
    return deepest + 1;
  }
  if (value.kind() == vault::YamlValue::Kind::mapping) {
    for (const auto& [key, item] : value.as_mapping()) deepest = std::max(deepest, depth_of(item));
    return deepest + 1;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brelto::fuzz::quiet_logging();
  const std::string_view text = brelto::fuzz::as_text(data, size);

  if (auto document = vault::read_yaml_document(text)) {
    BRELTO_FUZZ_CHECK(depth_of(*document) <= vault::kYamlMaxDepth + 1);
    (void)vault::yaml_to_json(*document).dump(-1, ' ', false, brelto::json::Value::error_handler_t::replace);
  }

  const vault::NoteFrontmatter note = vault::read_note_frontmatter(text);
  const vault::NoteParts parts = vault::read_note_parts(text);
  const vault::NoteMetadata metadata = vault::parse_note_metadata(parts);
  (void)vault::normalize_tags(metadata.tags);
  (void)vault::note_dates(parts);
  (void)vault::derive_note_title(metadata.title, note.content, "note.md");
  (void)vault::title_of_note_text(text, "note.md");
  return 0;
}
