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

// The binary form the search index stores (little-endian):
//   u8 present: 1 status, 2 created, 4 modified
//   u32 tag count, per tag: u32 + value, u32 + key
//   status when present: u32 + value, u32 + key
//   u32 author count, per author: u32 + value, u32 + key
//   u64 created, u64 modified, each when present
std::string encode_doc_facets(const DocFacets& facets);

// Reads the binary form back; none when it is cut short, has bytes left
// over, an unknown present bit or a text that is not UTF-8.
std::optional<DocFacets> decode_doc_facets(std::string_view bytes);

// The binary form read without copying: the texts are views into the bytes.
struct FacetValueView {
  std::string_view value;
  std::string_view key;
};

struct DocFacetsView {
  std::vector<FacetValueView> tags;
  std::optional<FacetValueView> status;
  std::vector<FacetValueView> authors;
  std::optional<std::uint64_t> created;
  std::optional<std::uint64_t> modified;
};

// decode_doc_facets into `out`, whose lists keep their capacity from one
// call to the next; false (and `out` meaning nothing) on the bytes that
// decode_doc_facets refuses.
bool view_doc_facets(std::string_view bytes, DocFacetsView& out);

}  // namespace brelto::search_index
