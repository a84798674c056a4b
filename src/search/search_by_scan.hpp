#pragma once
// Keyword search without the index: every note of the vault read from
// disk, its facets counted (before the filter, so they describe the whole
// vault), then filtered, matched, ordered and cut to the limit.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "search/search_query.hpp"
#include "search/search_result.hpp"
#include "search_index/facet_summary.hpp"

namespace brelto::search {

struct SearchHits {
  std::vector<SearchResult> results;
  search_index::SearchFacets facets;
};

// With terms: the matching notes by score, highest first. Without terms:
// the notes that pass a filter with criteria, newest modification first
// (undated last, ties by path); none without criteria. Notes that cannot
// be read as UTF-8 are left out of everything. Never fails.
SearchHits search_by_scan(const SearchQuery& query, const std::filesystem::path& vault, std::uint64_t limit,
                          bool hide_gitignored);

}  // namespace brelto::search
