#include "search/index_search.hpp"

#include <algorithm>

#include "base/parallel.hpp"
#include "search/match.hpp"
#include "search/note_text_file.hpp"
#include "search/result_order.hpp"
#include "search/scoring.hpp"
#include "search/search_text.hpp"
#include "search_index/doc_facets.hpp"
#include "vault/parsing/note_metadata.hpp"
#include "vault/parsing/note_parts.hpp"

namespace brelto::search {

namespace {

using search_index::DocFacetsView;
using search_index::SearchDocument;
using search_index::SearchIndex;

// Whether the document's stored facets pass the filter, read into `view`
// (reused between documents); facets that do not read back count as none.
bool passes(const FilterMatcher& filter, const SearchDocument& document, DocFacetsView& view) {
  if (!filter.has_criteria()) return true;
  if (!search_index::view_doc_facets(document.facets, view)) view = DocFacetsView{};
  return filter.matches(view);
}

struct Scored {
  std::size_t position = 0;
  double score = 0;
};

// The document's body as a slice of the in-memory blob; none when its range
// does not fit the blob or splits a character.
std::optional<std::string_view> blob_body(std::string_view blob, const SearchDocument& document) {
  const std::uint64_t end = document.offset + document.length;
  if (end < document.offset || end > blob.size()) return std::nullopt;
  const auto begin = static_cast<std::size_t>(document.offset);
  if (!is_char_boundary(blob, begin) || !is_char_boundary(blob, static_cast<std::size_t>(end))) return std::nullopt;
  return blob.substr(begin, static_cast<std::size_t>(document.length));
}

class DocumentScorer {
 public:
  DocumentScorer(const SearchQuery& query, const FilterMatcher& filter)
      : finders_(prepare_terms(query.terms)), filter_(filter) {}

  void offer(std::size_t position, const SearchDocument& document, std::string_view body) {
    // The filter first: a document it refuses costs no text search.
    if (!passes(filter_, document, facets_)) return;
    if (auto score = score_search_document(std::span<const TermFinder>(finders_), document.title, body)) {
      scored_.push_back({position, *score});
    }
  }

  std::vector<Scored> take() { return std::move(scored_); }

 private:
  std::vector<TermFinder> finders_;
  const FilterMatcher& filter_;
  DocFacetsView facets_;
  std::vector<Scored> scored_;
};

// Every document scored over all cores; the pieces are joined in document
// order, so the result is the one a single pass gives.
std::vector<Scored> score_documents(const SearchIndex& index, const SearchQuery& query, const FilterMatcher& filter) {
  const auto& documents = index.documents;
  const std::string_view blob = index.blob;
  constexpr std::size_t kGrain = 512;
  std::vector<std::vector<Scored>> pieces((documents.size() + kGrain - 1) / kGrain);
  parallel_for(documents.size(), kGrain, [&](std::size_t begin, std::size_t end) {
    DocumentScorer scorer(query, filter);
    for (std::size_t i = begin; i < end; ++i) {
      if (const auto body = blob_body(blob, documents[i])) scorer.offer(i, documents[i], *body);
    }
    pieces[begin / kGrain] = scorer.take();
  });
  std::vector<Scored> scored;
  for (auto& piece : pieces) scored.insert(scored.end(), piece.begin(), piece.end());
  return scored;
}

// Whether the note as it is now (its parts and metadata) still passes the
// filter; the dates of the file stand in for those its frontmatter lacks.
bool still_passes(const FilterMatcher& filter, const SearchDocument& document, const vault::NoteParts& note,
                  const vault::NoteMetadata& metadata) {
  if (!filter.has_criteria()) return true;
  const auto times = note_file_times(document.path);
  return filter.matches(search_index::build_search_document(note, metadata, times.created, times.modified));
}

std::vector<SearchResult> scored_results(const SearchIndex& index, const SearchQuery& query,
                                         const FilterMatcher& filter, std::vector<Scored> scored,
                                         std::uint64_t limit) {
  std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
  std::vector<SearchResult> results;
  for (const auto& candidate : scored) {
    if (results.size() >= limit) break;
    const auto& document = index.documents[candidate.position];
    const auto text = read_note_text(document.path);
    if (!text) continue;
    const vault::NoteParts note = vault::read_note_parts(*text);
    const vault::NoteMetadata metadata = vault::parse_note_metadata(note);
    if (!still_passes(filter, document, note, metadata)) continue;
    // The note may have changed since it was indexed: it must still match.
    if (auto result = match_search_document(query, document.path, note, metadata)) {
      results.push_back(std::move(*result));
    }
  }
  return results;
}

std::vector<SearchResult> listed_results(const SearchIndex& index, const SearchQuery& query,
                                         const FilterMatcher& filter, std::uint64_t limit) {
  std::vector<std::size_t> listed;
  std::vector<std::optional<std::uint64_t>> modified(index.documents.size());
  DocFacetsView view;  // read by `passes`: a listing always has criteria
  for (std::size_t i = 0; i < index.documents.size(); ++i) {
    if (!passes(filter, index.documents[i], view)) continue;
    listed.push_back(i);
    modified[i] = view.modified;
  }
  std::stable_sort(listed.begin(), listed.end(), [&](std::size_t a, std::size_t b) {
    return newer_first(modified[a], index.documents[a].path, modified[b], index.documents[b].path);
  });
  std::vector<SearchResult> results;
  for (const std::size_t position : listed) {
    if (results.size() >= limit) break;
    const auto& document = index.documents[position];
    const auto text = read_note_text(document.path);
    if (!text) continue;
    const vault::NoteParts note = vault::read_note_parts(*text);
    const vault::NoteMetadata metadata = vault::parse_note_metadata(note);
    if (!still_passes(filter, document, note, metadata)) continue;
    results.push_back(unscored_search_hit(query, document.path, note, metadata));
  }
  return results;
}

}  // namespace

std::optional<std::vector<SearchResult>> search_loaded_index(const SearchIndex& index, const SearchQuery& query,
                                                             std::uint64_t limit) {
  if (limit == 0) return std::vector<SearchResult>{};
  const FilterMatcher filter(query.filter);
  if (query.terms.empty()) {
    if (!filter.has_criteria()) return std::vector<SearchResult>{};
    return listed_results(index, query, filter, limit);
  }
  return scored_results(index, query, filter, score_documents(index, query, filter), limit);
}

}  // namespace brelto::search
