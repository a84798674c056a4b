#pragma once
// The facets of one note that the keyword search filters and counts on:
// tags, status, authors and the two dates. Built from the frontmatter alone;
// the file's times stand in for missing dates.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace brelto::vault {
struct NoteParts;
struct NoteMetadata;
}  // namespace brelto::vault

namespace brelto::search_index {

// One facet value: `value` as the note writes it (trimmed, never empty) and
// `key`, its full Unicode lower case, which is what every comparison,
// de-duplication and count uses.
struct FacetValue {
  std::string value;
  std::string key;

  bool operator==(const FacetValue&) const = default;
};

struct DocFacets {
  std::vector<FacetValue> tags;        // in the note's tag order, keys unique
  std::optional<FacetValue> status;
  std::vector<FacetValue> authors;     // keys unique, first spelling wins
  std::optional<std::uint64_t> created;   // whole seconds since 1970
  std::optional<std::uint64_t> modified;  // whole seconds since 1970

  bool operator==(const DocFacets&) const = default;
};

// The text trimmed of Unicode white space; none when nothing is left.
std::optional<FacetValue> facet_value_of(std::string_view text);

// The facets of a note from its parts and the metadata read from them. A
// frontmatter date wins over the fallback; the callers pass the file's
// creation and last-write times in whole seconds. Never fails.
DocFacets build_search_document(const vault::NoteParts& note, const vault::NoteMetadata& metadata,
                                std::optional<std::uint64_t> fallback_created,
                                std::optional<std::uint64_t> fallback_modified);
// The same from a note's whole text (frontmatter included).
DocFacets build_search_document(std::string_view text, std::optional<std::uint64_t> fallback_created,
                                std::optional<std::uint64_t> fallback_modified);

// Compact JSON: {"tags":[...],"status":...,"authors":[...],"created":...,
// "modified":...}, a facet value as {"value":..,"key":..}, absent values as
// null.
std::string doc_facets_to_json(const DocFacets& facets);

// Reads the form above back: keys in any order, unknown keys skipped,
// absent fields empty; fails with the JSON reader's message (among them
// "duplicate field `tags`" and "missing field `key`").
Result<DocFacets> doc_facets_from_json(std::string_view text);

}  // namespace brelto::search_index
