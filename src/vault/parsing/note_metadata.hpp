#pragma once
// A note's frontmatter metadata: the ten fields the application understands,
// the user's keys that hold links to other notes, and the user's other keys
// with their values. Read from the block's YAML value when it is a mapping,
// otherwise from the line scanner; never fails.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "vault/parsing/frontmatter_lines.hpp"
#include "vault/parsing/note_parts.hpp"
#include "vault/parsing/property_value.hpp"
#include "vault/parsing/value_conversions.hpp"

namespace brelto::vault {

struct NoteMetadata {
  std::optional<std::string> title;     // _title
  std::optional<std::string> id;        // _id
  std::optional<StringOrList> icon;     // _icon
  std::optional<bool> archived;         // _archived
  std::optional<bool> organized;        // _organized
  std::optional<bool> favorite;         // _favorite
  std::optional<std::int64_t> favorite_index;  // _favorite_index
  std::optional<StringOrList> width;    // _width
  std::optional<StringOrList> tags;     // tags
  std::optional<StringOrList> status;   // status
  // User keys whose values hold links, each with its links in order.
  std::map<std::string, std::vector<std::string>> relationships;
  // The other user keys with their values.
  PropertyMap properties;

  bool operator==(const NoteMetadata&) const = default;
};

// Which parts of the metadata are read: the light note entry uses only the
// ten known fields, and `relationships` and `properties` stay empty.
enum class MetadataParts : bool { all, known_fields };

// The metadata of a note from its parts.
NoteMetadata parse_note_metadata(const NoteParts& note, MetadataParts parts = MetadataParts::all);

// The top-level frontmatter values: from the note's YAML value when it is a
// mapping, else from the line scanner over the block's lines; none when
// neither applies.
std::optional<FrontmatterValueMap> frontmatter_value_map(const NoteParts& note);

// Tags trimmed, leading `#` removed, empty ones dropped, and each kept only
// once regardless of letter case (the first spelling wins). A text is one
// tag, never split.
std::vector<std::string> normalize_tags(const std::optional<StringOrList>& tags);

// Canonical known key -> value, in ascending key order.
using KnownFieldMap = std::map<std::string, json::Value, std::less<>>;

enum class PutMode : bool { replace, keep_existing };

// Stores `value` under the canonical form of a known `key` (nothing for any
// other key); lists are copied item by item through property_item_value,
// null items dropped.
void put_known_field_value(KnownFieldMap& map, std::string_view key, const json::Value& value, PutMode mode);

// Appends the note links `value` holds: a text containing both "[[" and
// "]]" whole; a one-item list below the top level whose item is a plain
// text, as "[[text]]"; the items of other lists, one level deeper.
void collect_wikilinks(const json::Value& value, std::size_t depth, std::vector<std::string>& links);

// A list item as a property keeps it: none for null, a non-empty map as one
// text "k: v, k2: v2" (keys ascending, texts raw, others compact JSON),
// anything else unchanged.
std::optional<json::Value> property_item_value(const json::Value& value);

}  // namespace brelto::vault
