#pragma once
// The search over a loaded index: filter and score every document, then
// read only the best notes from disk, until `limit` of them still match.

#include <cstdint>
#include <optional>
#include <vector>

#include "search/search_query.hpp"
#include "search/search_result.hpp"
#include "search_index/search_index.hpp"

namespace brelto::search {

// The results in score order (or, without terms, newest first). Always a
// value now that the bodies are mapped; none would send the caller to the
// scan.
std::optional<std::vector<SearchResult>> search_loaded_index(const search_index::SearchIndex& index,
                                                             const SearchQuery& query, std::uint64_t limit);

}  // namespace brelto::search
