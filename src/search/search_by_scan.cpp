/*
 * Answers a keyword search by reading every note of the vault from disk instead of using the
 * index. Each readable note is split once into parts and metadata. Its facets are tallied before
 * the filter, so the counts cover every readable note. It is then filtered, and either scored
 * against the terms or, when the filter has criteria, kept unscored. Candidates carry the
 * modification time next to the result, which lets the termless order use it. After the walk they
 * are stable-sorted, cut to the limit and returned with the finished tally.
 */
#include "search/search_by_scan.hpp"

#include <algorithm>

#include "search/match.hpp"
#include "search/note_text_file.hpp"
#include "search/result_order.hpp"
#include "search/search_filter.hpp"
#include "search_index/doc_facets.hpp"
#include "vault/parsing/note_metadata.hpp"
#include "vault/parsing/note_parts.hpp"
#include "vault/scan/index_notes.hpp"

namespace brelto::search {

namespace {

// Note times arrive in nanoseconds, while facets and filters use whole seconds, so 2500000000 ns
// becomes 2.
constexpr std::uint64_t kNanosPerSecond = 1000000000;

struct Candidate {
  SearchResult result;
  std::optional<std::uint64_t> modified;
};

}  // namespace

SearchHits search_by_scan(const SearchQuery& query, const std::filesystem::path& vault, std::uint64_t limit,
                          bool hide_gitignored) {
  const FilterMatcher filter(query.filter);
  const bool has_terms = !query.terms.empty();
  search_index::FacetTally tally;
  std::vector<Candidate> candidates;
  for (const auto& note : vault::scan_notes_for_index(vault, hide_gitignored)) {
    const auto text = read_note_text(note.path);
    // An unreadable note is skipped before the tally, so it counts in no facet either.
    if (!text) continue;
    std::optional<std::uint64_t> created;
    if (const auto created_ns = vault::note_created_ns(note.path)) created = *created_ns / kNanosPerSecond;
    std::optional<std::uint64_t> modified;
    // A modification time of zero is treated as unknown and leaves the note undated.
    if (note.modified_ns != 0) modified = note.modified_ns / kNanosPerSecond;
    // One split and one metadata read for the facets, the match and the hit.
    const vault::NoteParts parts = vault::read_note_parts(*text);
    const vault::NoteMetadata metadata = vault::parse_note_metadata(parts);
    const search_index::DocFacets document = search_index::build_search_document(parts, metadata, created, modified);
    search_index::tally_facets(tally, document);
    if (!filter.matches(document)) continue;
    if (has_terms) {
      if (auto result = match_search_document(query, note.path, parts, metadata)) {
        candidates.push_back({std::move(*result), document.modified});
      }
    } else if (filter.has_criteria()) {
      candidates.push_back({unscored_search_hit(query, note.path, parts, metadata), document.modified});
    }
  }
  if (has_terms) {
    // The stable sort keeps walk order among equal scores.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.result.score > b.result.score; });
  } else {
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      return newer_first(a.modified, a.result.path, b.modified, b.result.path);
    });
  }
  SearchHits hits;
  // The limit is clamped to the candidate count before narrowing, so the cast to size_t cannot
  // truncate.
  const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(limit, candidates.size()));
  hits.results.reserve(kept);
  for (std::size_t i = 0; i < kept; ++i) hits.results.push_back(std::move(candidates[i].result));
  hits.facets = search_index::finish_facets(std::move(tally));
  return hits;
}

}  // namespace brelto::search
