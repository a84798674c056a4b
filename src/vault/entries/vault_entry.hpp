#pragma once
// VaultEntry: how the system describes one file of a vault wherever it lists
// files (the page's note and file lists, the note cache file, the replies of
// the scan, create and reload commands).
//
// JSON form: a compact object with every key in field order; `id` is left
// out while unset, every other unset optional is `null`. The reader takes
// the object form (keys exact, unknown keys skipped, a repeated key refused)
// or an array of the 22 values in field order (21 leaves `fileKind` at
// "markdown"). Errors name "struct VaultEntry".

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/result.hpp"
#include "json/record.hpp"
#include "vault/parsing/property_value.hpp"

namespace brelto::vault {

// The `fileKind` of an entry whose key is missing.
constexpr std::string_view default_file_kind() { return "markdown"; }

struct VaultEntry {
  std::string path;
  std::string filename;
  std::string title;
  std::optional<std::string> id;
  std::vector<std::string> tags;
  std::optional<std::string> status;
  bool archived = false;
  std::optional<std::uint64_t> modified_at;  // Unix seconds
  std::optional<std::uint64_t> created_at;   // Unix seconds
  std::uint64_t file_size = 0;
  std::string snippet;
  // Frontmatter keys that hold note links, each with its links.
  std::map<std::string, std::vector<std::string>> relationships;
  std::optional<std::string> icon;
  std::optional<std::string> note_width;
  bool organized = false;
  bool favorite = false;
  std::optional<std::int64_t> favorite_index;
  std::uint32_t word_count = 0;
  std::vector<std::string> outgoing_links;
  // The other frontmatter keys of the user, with their values.
  PropertyMap properties;
  bool has_h1 = false;
  std::string file_kind{default_file_kind()};

  bool operator==(const VaultEntry&) const = default;
};

// Appends `entry` to `out` as one compact JSON object.
void write_vault_entry_json(std::string& out, const VaultEntry& entry);
// Appends a JSON array of the entries ("[]" when there are none).
void write_vault_entries_json(std::string& out, std::span<const VaultEntry> entries);

// One entry, then only JSON white space. Errors end in " at line L column C".
Result<VaultEntry> parse_vault_entry_json(std::string_view text);
// A JSON array of entries; one refused entry fails the whole list.
Result<std::vector<VaultEntry>> parse_vault_entries_json(std::string_view text);

}  // namespace brelto::vault

// Property values are read as any JSON value, then the keys of the objects
// inside them put in ascending byte order, as every property value keeps
// them; they are written as they are.
template <>
struct brelto::json::Codec<brelto::vault::PropertyMap> {
  using Map = std::map<std::string, Value>;

  template <class Src>
  static bool read(Src& src, brelto::vault::PropertyMap& out) {
    if (!Codec<Map>::read(src, out)) return false;
    for (auto& entry : out) brelto::vault::sort_object_keys(entry.second);
    return true;
  }

  template <class Out>
  static void write(Out& out, const brelto::vault::PropertyMap& map) {
    out.begin_object();
    for (const auto& [key, value] : map) {
      out.key(key);
      write_value(out, value);
    }
    out.end_object();
  }

 private:
  template <class Out>
  static void write_value(Out& out, const Value& value) {
    using Type = Value::value_t;
    switch (value.type()) {
      case Type::boolean:
        out.write_bool(value.get<bool>());
        return;
      case Type::number_integer:
        out.write_i64(value.get<std::int64_t>());
        return;
      case Type::number_unsigned:
        out.write_u64(value.get<std::uint64_t>());
        return;
      case Type::number_float:
        out.write_f64(value.get<double>());
        return;
      case Type::string:
        out.write_string(value.get_ref<const std::string&>());
        return;
      case Type::array:
        out.begin_array();
        for (const auto& item : value) write_value(out, item);
        out.end_array();
        return;
      case Type::object:
        out.begin_object();
        for (const auto& [key, item] : value.items()) {
          out.key(key);
          write_value(out, item);
        }
        out.end_object();
        return;
      case Type::null:
      case Type::binary:
      case Type::discarded:
        break;
    }
    out.write_null();
  }
};

template <>
struct brelto::json::Record<brelto::vault::VaultEntry> {
  using R = brelto::vault::VaultEntry;
  static constexpr std::string_view name = "VaultEntry";
  static constexpr auto fields = std::tuple{
      field("path", &R::path),
      field("filename", &R::filename),
      field("title", &R::title),
      field("id", &R::id).skip_if_unset(),
      field("tags", &R::tags).defaulted(),
      field("status", &R::status),
      field("archived", &R::archived),
      field("modifiedAt", &R::modified_at),
      field("createdAt", &R::created_at),
      field("fileSize", &R::file_size),
      field("snippet", &R::snippet),
      field("relationships", &R::relationships),
      field("icon", &R::icon),
      field("noteWidth", &R::note_width),
      field("organized", &R::organized),
      field("favorite", &R::favorite),
      field("favoriteIndex", &R::favorite_index),
      field("wordCount", &R::word_count),
      field("outgoingLinks", &R::outgoing_links).defaulted(),
      field("properties", &R::properties).defaulted(),
      field("hasH1", &R::has_h1),
      field("fileKind", &R::file_kind).defaulted(),
  };
};
