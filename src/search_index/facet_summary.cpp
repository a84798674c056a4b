/*
 * Adds up facet counts across documents in hash tables keyed by the lower-cased key, and widens
 * the two date ranges. Both tally_facets overloads do the same work, one for owned facets and one
 * for views, and the owned count_facet_value forwards to the view one. finish_facets then consumes
 * the tally, turning each table into a list sorted by count and value.
 */
#include "search_index/facet_summary.hpp"

#include <algorithm>
#include <utility>

namespace brelto::search_index {
namespace {

void widen(std::optional<FacetRange>& range, std::optional<std::uint64_t> date) {
  if (!date) return;
  if (!range) {
    // The first date seen sets both ends of the range; documents without a date leave it
    // untouched, so a set with no dates ends with no range.
    range = FacetRange{*date, *date};
    return;
  }
  range->min = std::min(range->min, *date);
  range->max = std::max(range->max, *date);
}

}  // namespace

void count_facet_value(FacetCountTable& table, const FacetValue& value) {
  count_facet_value(table, FacetValueView{value.value, value.key});
}

void count_facet_value(FacetCountTable& table, const FacetValueView& value) {
  // The transparent hash and std::equal_to<> let a string_view key be looked up without building a
  // string; a string is made only when inserting.
  if (auto found = table.entries.find(value.key); found != table.entries.end()) {
    ++found->second.count;
    return;
  }
  // The spelling recorded is the one first counted under this key; later spellings only raise the
  // count.
  table.entries.emplace(std::string(value.key), FacetCount{std::string(value.value), 1});
}

void tally_facets(FacetTally& tally, const DocFacets& doc) {
  for (const FacetValue& tag : doc.tags) count_facet_value(tally.tags, tag);
  for (const FacetValue& author : doc.authors) count_facet_value(tally.authors, author);
  if (doc.status) count_facet_value(tally.statuses, *doc.status);
  widen(tally.created, doc.created);
  widen(tally.modified, doc.modified);
}

void tally_facets(FacetTally& tally, const DocFacetsView& doc) {
  for (const FacetValueView& tag : doc.tags) count_facet_value(tally.tags, tag);
  for (const FacetValueView& author : doc.authors) count_facet_value(tally.authors, author);
  if (doc.status) count_facet_value(tally.statuses, *doc.status);
  widen(tally.created, doc.created);
  widen(tally.modified, doc.modified);
}

std::vector<FacetCount> sorted_facet_counts(FacetCountTable&& table) {
  std::vector<FacetCount> counts;
  counts.reserve(table.entries.size());
  for (auto& [key, entry] : table.entries) counts.push_back(std::move(entry));
  // The entries were moved from, so the table is cleared rather than left holding emptied values.
  table.entries.clear();
  // std::string compares bytes as unsigned chars, so "Z..." sorts before
  // "a..." and a prefix before its extensions.
  std::sort(counts.begin(), counts.end(), [](const FacetCount& a, const FacetCount& b) {
    // Example: {"b",3}, {"a",1}, {"c",3} sort to b 3, c 3, a 1, with equal counts ordered by
    // value.
    if (a.count != b.count) return a.count > b.count;
    return a.value < b.value;
  });
  return counts;
}

SearchFacets finish_facets(FacetTally&& tally) {
  SearchFacets facets;
  facets.tags = sorted_facet_counts(std::move(tally.tags));
  facets.authors = sorted_facet_counts(std::move(tally.authors));
  facets.statuses = sorted_facet_counts(std::move(tally.statuses));
  facets.created = tally.created;
  facets.modified = tally.modified;
  return facets;
}

}  // namespace brelto::search_index
