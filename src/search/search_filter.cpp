/*
 * Tests a document against a search filter using its facets alone. Tag, author and status lists
 * are trimmed and lower-cased, then compared any-of with the document's keys. Date bounds are
 * half-open ranges on signed seconds. FilterMatcher normalizes the lists once in its constructor
 * for loops over many documents, while the free functions normalize per call. One template body
 * serves both the owning DocFacets and the DocFacetsView form.
 */
#include "search/search_filter.hpp"

#include <algorithm>

#include "text/unicode.hpp"

namespace brelto::search {

namespace {

std::string normalized_filter_value(std::string_view value) {
  return text::unicode_lowercase(text::trim_white_space(value));
}

std::vector<std::string> normalized_filter_values(const std::vector<std::string>& values) {
  std::vector<std::string> keys;
  keys.reserve(values.size());
  for (const auto& value : values) keys.push_back(normalized_filter_value(value));
  return keys;
}

template <typename Value>
bool any_key_matches(const std::vector<std::string>& keys, const std::vector<Value>& document) {
  // An empty list places no constraint. Otherwise keys compare byte for byte after normalization,
  // so wanted " Foo" matches document key "foo".
  if (keys.empty()) return true;
  for (const auto& key : keys) {
    for (const auto& item : document) {
      if (item.key == key) return true;
    }
  }
  return false;
}

// Dates are stored unsigned; bounds are compared as signed 64-bit values.
bool in_range(std::uint64_t date, const std::optional<std::int64_t>& from, const std::optional<std::int64_t>& to) {
  // With from 100 and to 200, the date 100 passes, 199 passes and 200 fails.
  const auto value = static_cast<std::int64_t>(date);
  if (from && value < *from) return false;
  if (to && value >= *to) return false;
  return true;
}

bool date_matches(const std::optional<std::uint64_t>& date, const std::optional<std::int64_t>& from,
                  const std::optional<std::int64_t>& to) {
  // Without bounds the date is not needed. With any bound, an undated document fails.
  if (!from && !to) return true;
  return date && in_range(*date, from, to);
}

}  // namespace

bool filter_list_matches(const std::vector<std::string>& wanted, const std::vector<search_index::FacetValue>& document) {
  return any_key_matches(normalized_filter_values(wanted), document);
}

bool search_filter_has_criteria(const SearchFilter& filter) {
  return !filter.tags.empty() || !filter.authors.empty() || !filter.statuses.empty() || filter.created_from ||
         filter.created_to || filter.modified_from || filter.modified_to || filter.time_from || filter.time_to;
}

bool search_filter_matches(const SearchFilter& filter, const search_index::DocFacets& document) {
  return FilterMatcher(filter).matches(document);
}

FilterMatcher::FilterMatcher(const SearchFilter& filter)
    : tags_(normalized_filter_values(filter.tags)),
      authors_(normalized_filter_values(filter.authors)),
      statuses_(normalized_filter_values(filter.statuses)),
      has_criteria_(search_filter_has_criteria(filter)) {
  // Only the six bounds are copied. The lists of bounds_ stay empty, since the normalized copies
  // above are read instead.
  bounds_.created_from = filter.created_from;
  bounds_.created_to = filter.created_to;
  bounds_.modified_from = filter.modified_from;
  bounds_.modified_to = filter.modified_to;
  bounds_.time_from = filter.time_from;
  bounds_.time_to = filter.time_to;
}

template <typename Facets>
bool FilterMatcher::matches_facets(const Facets& document) const {
  // A filter without criteria passes every document without looking at its facets.
  if (!has_criteria_) return true;
  if (!any_key_matches(tags_, document.tags)) return false;
  if (!any_key_matches(authors_, document.authors)) return false;
  // A document has at most one status. When statuses are listed, a document without one fails, and
  // its key must equal one of them.
  if (!statuses_.empty()) {
    if (!document.status) return false;
    if (std::find(statuses_.begin(), statuses_.end(), document.status->key) == statuses_.end()) return false;
  }
  if (!date_matches(document.created, bounds_.created_from, bounds_.created_to)) return false;
  if (!date_matches(document.modified, bounds_.modified_from, bounds_.modified_to)) return false;
  // Either date may satisfy the time range. With created 50, modified 150, from 100 and to 200,
  // the modified date passes. A document with no dates fails.
  if (bounds_.time_from || bounds_.time_to) {
    const bool created_in = document.created && in_range(*document.created, bounds_.time_from, bounds_.time_to);
    const bool modified_in = document.modified && in_range(*document.modified, bounds_.time_from, bounds_.time_to);
    if (!created_in && !modified_in) return false;
  }
  return true;
}

bool FilterMatcher::matches(const search_index::DocFacets& document) const { return matches_facets(document); }

bool FilterMatcher::matches(const search_index::DocFacetsView& document) const { return matches_facets(document); }

}  // namespace brelto::search
