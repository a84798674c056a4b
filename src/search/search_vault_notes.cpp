/*
 * Runs one keyword search. It builds the query from the request, then tries the loaded search
 * index. It falls back to scanning the vault when frontmatter must be excluded, the index cannot
 * be loaded, or searching it yields no results object. It times the search and records in
 * process-wide atomics which path answered and how many files this thread opened, for
 * last_search_stats. The stores are relaxed, so a reader on another thread may see one value
 * updated before the other.
 */
#include "search/search_vault_notes.hpp"

#include <atomic>
#include <chrono>

#include "base/atomic_file.hpp"
#include "search/index_search.hpp"
#include "search/note_text_file.hpp"
#include "search/search_by_scan.hpp"
#include "search/search_query.hpp"
#include "search_index/search_index.hpp"
#include "vault/cache/cache_root.hpp"
#include "vault/scan/walk_rules.hpp"

namespace brelto::search {

namespace {

std::atomic<SearchAnswer> last_answer{SearchAnswer::none};
std::atomic<std::uint64_t> last_notes_read{0};

struct Answer {
  SearchHits hits;
  SearchAnswer answered_by = SearchAnswer::scan;
};

Answer answer_by_scan(const SearchQuery& query, const SearchRequest& request) {
  return {search_by_scan(query, request.vault_path, request.limit, request.hide_gitignored), SearchAnswer::scan};
}

Answer answer(const SearchQuery& query, const SearchRequest& request) {
  // The index keeps every body with its frontmatter, so it cannot leave
  // frontmatter out.
  if (request.exclude_frontmatter) return answer_by_scan(query, request);
  const auto index =
      search_index::load_search_index(vault::cache::cache_root_dir(), request.vault_path, request.hide_gitignored);
  // A missing or unloadable index falls back to the scan.
  if (!index) return answer_by_scan(query, request);
  auto results = search_loaded_index(*index, query, request.limit);
  // The index can be loaded yet still produce no results object; the scan then answers.
  if (!results) return answer_by_scan(query, request);
  // Facets come from the summary stored with the index rather than from a tally of this query.
  return {{std::move(*results), index->facets}, SearchAnswer::index};
}

}  // namespace

SearchResponse search_vault_notes(const SearchRequest& request) {
  // The index and the scan may both walk the vault.
  const vault::ScanWarnings one_search;
  const auto start = std::chrono::steady_clock::now();
  // A search runs on one thread, so the files that thread opened meanwhile
  // are this search's.
  const std::uint64_t reads_before = files_opened_for_reading().this_thread;
  SearchQuery query;
  query.filter = request.filter;
  query.terms = query_terms(request.query);
  query.exclude_frontmatter = request.exclude_frontmatter;
  Answer found = answer(query, request);
  const auto elapsed = std::chrono::steady_clock::now() - start;

  last_answer.store(found.answered_by, std::memory_order_relaxed);
  last_notes_read.store(files_opened_for_reading().this_thread - reads_before, std::memory_order_relaxed);

  SearchResponse response;
  response.results = std::move(found.hits.results);
  // The duration is truncated to whole milliseconds.
  response.elapsed_ms = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  // The reply echoes the raw query text, not the normalized terms.
  response.query = request.query;
  response.mode = std::string(kKeywordMode);
  response.facets = std::move(found.hits.facets);
  return response;
}

LastSearchStats last_search_stats() {
  return {last_answer.load(std::memory_order_relaxed), last_notes_read.load(std::memory_order_relaxed)};
}

}  // namespace brelto::search
