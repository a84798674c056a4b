#pragma once
// The page's narrowing of a keyword search: tags, authors and statuses
// (any of the listed values), and date ranges in Unix seconds (from
// inclusive, to exclusive). Tested against a document's facets only, so it
// works the same on indexed documents and on notes read from disk.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "search_index/doc_facets.hpp"

namespace brelto::search {

struct SearchFilter {
  // Kept as sent; trimmed and lower-cased when tested.
  std::vector<std::string> tags;
  std::vector<std::string> authors;
  std::vector<std::string> statuses;
  std::optional<std::int64_t> created_from;
  std::optional<std::int64_t> created_to;
  std::optional<std::int64_t> modified_from;
  std::optional<std::int64_t> modified_to;
  // Either date of the document may fall in this range.
  std::optional<std::int64_t> time_from;
  std::optional<std::int64_t> time_to;

  bool operator==(const SearchFilter&) const = default;
};

// True when the document passes every criterion (tags, authors, statuses,
// created, modified, time, in this order).
bool search_filter_matches(const SearchFilter& filter, const search_index::DocFacets& document);

// Any-of test: empty `wanted` matches everything; otherwise one value,
// trimmed of white space and lower-cased, must equal one document key.
bool filter_list_matches(const std::vector<std::string>& wanted, const std::vector<search_index::FacetValue>& document);

// Whether any list is non-empty or any bound is set.
bool search_filter_has_criteria(const SearchFilter& filter);

// The same test with the filter's values trimmed and lower-cased once, for
// loops over many documents.
class FilterMatcher {
 public:
  explicit FilterMatcher(const SearchFilter& filter);

  bool matches(const search_index::DocFacets& document) const;
  bool matches(const search_index::DocFacetsView& document) const;
  bool has_criteria() const { return has_criteria_; }

 private:
  template <typename Facets>
  bool matches_facets(const Facets& document) const;

  std::vector<std::string> tags_;
  std::vector<std::string> authors_;
  std::vector<std::string> statuses_;
  SearchFilter bounds_;  // only the bounds are read
  bool has_criteria_ = false;
};

}  // namespace brelto::search
