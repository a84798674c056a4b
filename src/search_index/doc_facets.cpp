#include "search_index/doc_facets.hpp"

#include <string>
#include <unordered_set>
#include <utility>
#include <variant>

#include "json/record.hpp"
#include "text/unicode.hpp"
#include "vault/parsing/note_dates.hpp"
#include "vault/parsing/note_metadata.hpp"
#include "vault/parsing/note_parts.hpp"

template <>
struct brelto::json::Record<brelto::search_index::FacetValue> {
  using V = brelto::search_index::FacetValue;
  static constexpr std::string_view name = "FacetValue";
  static constexpr auto fields = std::tuple{json::field("value", &V::value), json::field("key", &V::key)};
};

template <>
struct brelto::json::Record<brelto::search_index::DocFacets> {
  using D = brelto::search_index::DocFacets;
  static constexpr std::string_view name = "DocFacets";
  static constexpr auto fields =
      std::tuple{json::field("tags", &D::tags).defaulted(), json::field("status", &D::status),
                 json::field("authors", &D::authors).defaulted(), json::field("created", &D::created),
                 json::field("modified", &D::modified)};
};

namespace brelto::search_index {
namespace {

// The one status text of a note: a text as it is, the first item of a list.
std::optional<std::string_view> status_text(const std::optional<vault::StringOrList>& status) {
  if (!status) return std::nullopt;
  if (const auto* text = std::get_if<std::string>(&*status)) return std::string_view(*text);
  const auto& items = std::get<std::vector<std::string>>(*status);
  if (items.empty()) return std::nullopt;
  return std::string_view(items.front());
}

bool is_author_key(const std::string& key) {
  const std::string_view trimmed = text::trim_white_space(key);
  return text::unicode_lowercase(trimmed) == "author";
}

void add_author(std::vector<FacetValue>& authors, std::unordered_set<std::string>& seen, std::string_view text) {
  auto value = facet_value_of(text);
  if (!value) return;
  if (!seen.insert(value->key).second) return;
  authors.push_back(std::move(*value));
}

std::vector<FacetValue> authors_of(const vault::PropertyMap& properties) {
  std::vector<FacetValue> authors;
  std::unordered_set<std::string> seen;
  // std::map keeps its keys in byte order already, which is the order the
  // author keys are taken in; the map's order never depends on the note's.
  for (const auto& [key, value] : properties) {
    if (!is_author_key(key)) continue;
    if (value.is_string()) {
      add_author(authors, seen, value.get_ref<const std::string&>());
    } else if (value.is_array()) {
      for (const auto& item : value) {
        if (item.is_string()) add_author(authors, seen, item.get_ref<const std::string&>());
      }
    }
  }
  return authors;
}

}  // namespace

std::optional<FacetValue> facet_value_of(std::string_view text) {
  const std::string_view trimmed = text::trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  return FacetValue{std::string(trimmed), text::unicode_lowercase(trimmed)};
}

DocFacets build_search_document(std::string_view text, std::optional<std::uint64_t> fallback_created,
                                std::optional<std::uint64_t> fallback_modified) {
  const vault::NoteParts note = vault::read_note_parts(text);
  return build_search_document(note, vault::parse_note_metadata(note), fallback_created, fallback_modified);
}

DocFacets build_search_document(const vault::NoteParts& note, const vault::NoteMetadata& metadata,
                                std::optional<std::uint64_t> fallback_created,
                                std::optional<std::uint64_t> fallback_modified) {
  const vault::NoteDates dates = vault::note_dates(note);

  DocFacets facets;
  facets.created = dates.created ? dates.created : fallback_created;
  facets.modified = dates.modified ? dates.modified : fallback_modified;

  for (const std::string& tag : vault::normalize_tags(metadata.tags)) {
    if (auto value = facet_value_of(tag)) facets.tags.push_back(std::move(*value));
  }
  if (const auto status = status_text(metadata.status)) facets.status = facet_value_of(*status);
  facets.authors = authors_of(metadata.properties);
  return facets;
}

std::string doc_facets_to_json(const DocFacets& facets) { return json::write_compact(facets); }

Result<DocFacets> doc_facets_from_json(std::string_view text) { return json::read<DocFacets>(text); }

}  // namespace brelto::search_index
