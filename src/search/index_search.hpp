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

// The results in score order (or, without terms, newest first); none when
// the bodies had to be read from the index file and that failed, so that
// the caller answers by the scan instead.
std::optional<std::vector<SearchResult>> search_loaded_index(const search_index::SearchIndex& index,
                                                             const SearchQuery& query, std::uint64_t limit);

}  // namespace brelto::search
