#pragma once
// The keyword search of one vault: from its search index when it can serve
// the query, else by reading every note (search_by_scan).

#include <cstdint>
#include <string>
#include <vector>

#include "search/search_filter.hpp"
#include "search/search_result.hpp"
#include "search_index/facet_summary.hpp"

namespace brelto::search {

inline constexpr std::string_view kKeywordMode = "keyword";
inline constexpr std::uint64_t kDefaultSearchLimit = 20;

struct SearchRequest {
  SearchFilter filter;
  std::string vault_path;  // after normalize_user_path
  std::string query;       // exactly as the page sent it
  std::string mode{kKeywordMode};
  std::uint64_t limit = kDefaultSearchLimit;
  bool hide_gitignored = true;
  bool exclude_frontmatter = false;
};

struct SearchResponse {
  std::vector<SearchResult> results;  // best first, at most `limit`
  std::uint64_t elapsed_ms = 0;
  std::string query;
  std::string mode;
  search_index::SearchFacets facets;
};

// Never fails: an index that cannot serve ends in the scan, a note that
// cannot be read is skipped.
SearchResponse search_vault_notes(const SearchRequest& request);

// What answered the last search that finished in this process, and how
// many files it opened (the index file and notes a refresh read again
// included); for tests and diagnostics.
enum class SearchAnswer : std::uint8_t { none, index, scan };
struct LastSearchStats {
  SearchAnswer answered_by = SearchAnswer::none;
  std::uint64_t notes_read = 0;
};
LastSearchStats last_search_stats();

}  // namespace brelto::search
