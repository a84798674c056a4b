#pragma once
// Facet counts over a set of notes: how many notes carry each tag, author
// and status, and the range of their dates. Feed a FacetTally every
// document once (tally_facets), then take the summary (finish_facets).
//
// The JSON form of SearchFacets, FacetCount and FacetRange (the search
// reply's `facets`) is in search_index/facet_summary_record.hpp.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "search_index/doc_facets.hpp"

namespace brelto::search_index {

struct FacetCount {
  std::string value;
  std::uint64_t count = 0;

  bool operator==(const FacetCount&) const = default;
};

// Seconds since 1970, like the document dates.
struct FacetRange {
  std::uint64_t min = 0;
  std::uint64_t max = 0;

  bool operator==(const FacetRange&) const = default;
};

struct SearchFacets {
  std::vector<FacetCount> tags;
  std::vector<FacetCount> authors;
  std::vector<FacetCount> statuses;
  std::optional<FacetRange> created;
  std::optional<FacetRange> modified;

  bool operator==(const SearchFacets&) const = default;
};

// Hash for looking keys up by string_view without building a string.
struct FacetKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};

// Counts keyed by a facet value's `key`; each entry keeps the `value` first
// counted under that key. Iteration order means nothing.
struct FacetCountTable {
  std::unordered_map<std::string, FacetCount, FacetKeyHash, std::equal_to<>> entries;
};

struct FacetTally {
  std::optional<FacetRange> created;
  std::optional<FacetRange> modified;
  FacetCountTable tags;
  FacetCountTable authors;
  FacetCountTable statuses;
};

// Adds one document: its tags, authors, status and dates.
void tally_facets(FacetTally& tally, const DocFacets& doc);
void tally_facets(FacetTally& tally, const DocFacetsView& doc);

SearchFacets finish_facets(FacetTally&& tally);

// One more of `value` (found: count + 1; new: inserted with count 1).
void count_facet_value(FacetCountTable& table, const FacetValue& value);
void count_facet_value(FacetCountTable& table, const FacetValueView& value);

// One entry per key: larger count first, equal counts by `value` bytes
// ascending.
std::vector<FacetCount> sorted_facet_counts(FacetCountTable&& table);

}  // namespace brelto::search_index
