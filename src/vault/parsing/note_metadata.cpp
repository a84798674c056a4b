/*
 * Builds a note's metadata from its frontmatter. value_map first turns the block into a
 * key-to-JSON map, either by converting the YAML mapping or by running the line scanner.
 * parse_note_metadata then gathers the known keys under their canonical names into a
 * KnownFieldMap. It takes them first in the order the block's lines give them, then from any map
 * entries those lines missed. The ten fields are read all or nothing through read_known_fields.
 * For a full read, each non-reserved user key then adds its wikilinks to relationships and its
 * kept value to properties.
 */
#include "vault/parsing/note_metadata.hpp"

#include <limits>
#include <unordered_set>
#include <variant>

#include "frontmatter/keys.hpp"
#include "frontmatter/text_lines.hpp"
#include "json/record.hpp"
#include "text/unicode.hpp"
#include "vault/parsing/yaml_json.hpp"

namespace brelto::vault {
namespace {

// Both marks only have to appear somewhere, in either order, so "]] and [[" also counts as link
// text.
bool holds_link_marks(std::string_view text) {
  return text.find("[[") != std::string_view::npos && text.find("]]") != std::string_view::npos;
}

bool is_link_text(const json::Value& value) {
  return value.is_string() && holds_link_marks(value.get_ref<const std::string&>());
}

std::string compact_json(const json::Value& value) { return json::write_compact(value); }

// The ten known fields; false when any of them refuses its value.
bool read_known_fields(const KnownFieldMap& known, NoteMetadata& out) {
  // Points into `known`, or is null when the key is absent. Each reader below returns true for an
  // absent key, so a missing field never fails the read.
  const auto entry = [&](std::string_view key) -> const json::Value* {
    const auto it = known.find(key);
    return it == known.end() ? nullptr : &it->second;
  };
  const auto flag = [&](std::string_view key, std::optional<bool>& field) {
    const auto* value = entry(key);
    if (value == nullptr) return true;
    auto read = flag_from_value(*value);
    if (read) field = *read;
    return read.has_value();
  };
  const auto text_or_list = [&](std::string_view key, std::optional<StringOrList>& field) {
    const auto* value = entry(key);
    if (value == nullptr) return true;
    auto read = string_or_list_from_value(*value);
    if (read) field = std::move(*read);
    return read.has_value();
  };
  const auto title = [&] {
    const auto* value = entry("_title");
    // A null title counts as absent; any other non-text value refuses the whole read.
    if (value == nullptr || value->is_null()) return true;
    if (!value->is_string()) return false;
    out.title = value->get<std::string>();
    return true;
  };
  const auto id = [&] {
    const auto* value = entry("_id");
    if (value == nullptr) return true;
    auto read = note_id_from_value(*value);
    if (read) out.id = std::move(*read);
    return read.has_value();
  };
  const auto favorite_index = [&] {
    const auto* value = entry("_favorite_index");
    if (value == nullptr || value->is_null()) return true;
    // An unsigned number is range-checked before it is stored as signed. For example,
    // 9223372036854775808 exceeds the int64 maximum and refuses the read.
    if (value->is_number_unsigned()) {
      const auto number = value->get<std::uint64_t>();
      if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
      out.favorite_index = static_cast<std::int64_t>(number);
      return true;
    }
    if (!value->is_number_integer()) return false;
    out.favorite_index = value->get<std::int64_t>();
    return true;
  };
  // The && chain stops at the first refusal. Fields already written to `out` do no harm, because
  // parse_note_metadata keeps `out` only when this returns true.
  return title() && id() && text_or_list("_icon", out.icon) && flag("_archived", out.archived) &&
         flag("_organized", out.organized) && flag("_favorite", out.favorite) && favorite_index() &&
         text_or_list("_width", out.width) && text_or_list("tags", out.tags) && text_or_list("status", out.status);
}

// The value a user key keeps as a property, or none when it is left out.
std::optional<json::Value> property_value(const json::Value& value) {
  // Scalars are kept unchanged; a text holding link marks is left to relationships instead.
  if (value.is_null() || value.is_boolean() || value.is_number()) return value;
  if (value.is_string()) {
    if (is_link_text(value)) return std::nullopt;
    return value;
  }
  if (value.is_array()) {
    auto items = json::Value::array();
    for (const auto& item : value) {
      auto kept = property_item_value(item);
      // A single null item, a nested list, an empty object (non-empty ones become text) or a
      // link-text item drops the whole key here. put_known_field_value, by contrast, only drops
      // null items.
      if (!kept || kept->is_array() || kept->is_object() || is_link_text(*kept)) return std::nullopt;
      items.push_back(std::move(*kept));
    }
    // A one-item list collapses to its item, so ["x"] is stored as "x"; an empty list stays [].
    if (items.size() == 1) return std::move(items.front());
    return items;
  }
  return std::nullopt;
}

// frontmatter_value_map; for the known fields alone, the YAML mapping's
// other keys are not converted (the known fields never read them).
std::optional<FrontmatterValueMap> value_map(const NoteParts& note, MetadataParts parts) {
  if (note.data && note.data->is_mapping()) {
    FrontmatterValueMap map;
    for (const auto& [key, value] : note.data->as_mapping()) {
      // In known_fields mode, keys with no canonical form are skipped before the costly
      // YAML-to-JSON conversion.
      if (parts == MetadataParts::known_fields && !frontmatter::canonical_frontmatter_key(key)) continue;
      map.insert_or_assign(key, yaml_to_json(value));
    }
    return map;
  }
  // A block whose YAML is refused, or is a scalar or a list, still has its lines, and the scanner
  // reads those instead.
  if (note.yaml) return scan_frontmatter_lines(*note.yaml);
  // No block or an empty block: parse_note_metadata then returns all-empty metadata.
  return std::nullopt;
}

}  // namespace

std::optional<FrontmatterValueMap> frontmatter_value_map(const NoteParts& note) {
  return value_map(note, MetadataParts::all);
}

NoteMetadata parse_note_metadata(const NoteParts& note, MetadataParts parts) {
  NoteMetadata metadata;
  const auto values = value_map(note, parts);
  if (!values) return metadata;

  KnownFieldMap known;
  // The first pass follows the block's line order with replace. When two lines name keys with the
  // same canonical form, the later line's value wins.
  if (note.yaml) {
    for (const std::string_view line : frontmatter::detail::split_lines(*note.yaml)) {
      const auto key = frontmatter_line_key(line);
      if (!key) continue;
      if (const auto it = values->find(std::string(*key)); it != values->end()) {
        put_known_field_value(known, it->first, it->second, PutMode::replace);
      }
    }
  }
  // The second pass only fills canonical keys the line pass did not reach, for example keys whose
  // line frontmatter_line_key could not read. It never overrides the line-order choice.
  for (const auto& [key, value] : *values) put_known_field_value(known, key, value, PutMode::keep_existing);

  NoteMetadata fields;
  // Fields are read into a scratch struct. On any refusal all ten stay unset, but relationships
  // and properties are still filled below.
  if (read_known_fields(known, fields)) metadata = std::move(fields);
  if (parts == MetadataParts::known_fields) return metadata;

  for (const auto& [key, value] : *values) {
    if (frontmatter::is_reserved_frontmatter_key(key)) continue;
    std::vector<std::string> links;
    // Depth 0 means a top-level ["Foo"] gives no link, while [["Foo"]] gives "[[Foo]]".
    collect_wikilinks(value, 0, links);
    if (!links.empty()) metadata.relationships.emplace(key, std::move(links));
    if (auto kept = property_value(value)) metadata.properties.emplace(key, std::move(*kept));
  }
  return metadata;
}

std::vector<std::string> normalize_tags(const std::optional<StringOrList>& tags) {
  std::vector<std::string> out;
  if (!tags) return out;
  std::unordered_set<std::string> seen;
  const auto add = [&](std::string_view tag) {
    tag = text::trim_white_space(tag);
    while (!tag.empty() && tag.front() == '#') tag.remove_prefix(1);
    tag = text::trim_white_space(tag);
    if (tag.empty()) return;
    // Deduplication uses the lower-cased form, so "Work" followed by "work" keeps only "Work".
    if (!seen.insert(text::unicode_lowercase(tag)).second) return;
    out.emplace_back(tag);
  };
  if (const auto* one = std::get_if<std::string>(&*tags)) {
    add(*one);
  } else {
    for (const auto& tag : std::get<std::vector<std::string>>(*tags)) add(tag);
  }
  return out;
}

void put_known_field_value(KnownFieldMap& map, std::string_view key, const json::Value& value, PutMode mode) {
  const auto canonical = frontmatter::canonical_frontmatter_key(key);
  if (!canonical) return;
  // With keep_existing, a canonical key already present stays as it is.
  if (mode == PutMode::keep_existing && map.contains(*canonical)) return;
  json::Value copy;
  if (value.is_array()) {
    copy = json::Value::array();
    for (const auto& item : value) {
      // Null items are dropped and non-empty objects become one text, so [null, "a"] is stored as
      // ["a"].
      if (auto kept = property_item_value(item)) copy.push_back(std::move(*kept));
    }
  } else {
    copy = value;
  }
  map.insert_or_assign(std::string(*canonical), std::move(copy));
}

void collect_wikilinks(const json::Value& value, std::size_t depth, std::vector<std::string>& links) {
  if (value.is_string()) {
    if (is_link_text(value)) links.push_back(value.get<std::string>());
    return;
  }
  if (!value.is_array()) return;
  // A nested one-item list of plain text is read as a link name. For example, the inner ["Foo"] of
  // [["Foo"]] gives "[[Foo]]"; a text that already has marks is taken whole by the string case
  // instead.
  if (depth > 0 && value.size() == 1 && value.front().is_string() && !is_link_text(value.front())) {
    links.push_back("[[" + value.front().get<std::string>() + "]]");
    return;
  }
  for (const auto& item : value) collect_wikilinks(item, depth + 1, links);
}

std::optional<json::Value> property_item_value(const json::Value& value) {
  if (value.is_null()) return std::nullopt;
  // Scalars, lists and empty objects pass unchanged.
  if (!value.is_object() || value.empty()) return value;
  std::string text;
  // Texts are written raw and other values as compact JSON, so {"a": "x", "b": 1} gives "a: x, b:
  // 1".
  for (const auto& [key, item] : value.items()) {
    if (!text.empty()) text += ", ";
    text += key;
    text += ": ";
    text += item.is_string() ? item.get<std::string>() : compact_json(item);
  }
  return text;
}

}  // namespace brelto::vault
