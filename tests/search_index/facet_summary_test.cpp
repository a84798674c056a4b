/*
 * Exercises how per-document facets become a search summary. tally_facets folds each DocFacets
 * into a FacetTally, and finish_facets turns that tally into count lists sorted by count, plus
 * min/max ranges for the created and modified times. The result writes as compact JSON. Values
 * sharing a key merge into one count shown under the first spelling tallied.
 */
#include <gtest/gtest.h>

#include "json/record.hpp"
#include "search_index/facet_summary_record.hpp"
#include "search_index/facet_summary.hpp"

namespace brelto::search {
namespace {

// Unwraps the optional result directly, so every value passed here must be one that facet_value_of
// accepts.
search_index::FacetValue fv(std::string value) { return *search_index::facet_value_of(value); }

// Status and authors stay empty unless a test sets them after the call.
search_index::DocFacets doc(std::vector<std::string> tags, std::optional<std::uint64_t> created = {},
              std::optional<std::uint64_t> modified = {}) {
  search_index::DocFacets facets;
  for (auto& tag : tags) facets.tags.push_back(fv(tag));
  facets.created = created;
  facets.modified = modified;
  return facets;
}

TEST(FacetSummary, NoDocumentsGiveEmptyListsAndNoRanges) {
  const search_index::SearchFacets facets = search_index::finish_facets(search_index::FacetTally{});
  EXPECT_EQ(facets, search_index::SearchFacets{});
  // With nothing tallied, the three lists still write as empty arrays, while both ranges write as
  // null.
  EXPECT_EQ(json::write_compact(facets), R"({"tags":[],"authors":[],"statuses":[],"created":null,"modified":null})");
}

TEST(FacetSummary, FirstSpellingIsShownAndCountsMerge) {
  search_index::FacetTally tally;
  search_index::tally_facets(tally, doc({"Work"}));
  tally_facets(tally, doc({"work"}));
  // Both spellings share a key, so they count as one value of 2, shown as "Work" because that
  // spelling was tallied first.
  EXPECT_EQ(search_index::finish_facets(std::move(tally)).tags, (std::vector<search_index::FacetCount>{{"Work", 2}}));
}

TEST(FacetSummary, LargerCountFirstThenValueBytes) {
  search_index::FacetCountTable table;
  const std::pair<const char*, int> counts[] = {{"b", 2}, {"c", 5}, {"a", 2}, {"ab", 2}, {"Zed", 2}, {"é", 2}};
  for (const auto& [value, n] : counts) {
    for (int i = 0; i < n; ++i) search_index::count_facet_value(table, fv(value));
  }
  // Ties on count sort by value bytes ascending. "Zed" (uppercase Z) precedes "a", "a" precedes
  // its extension "ab", and "é", whose UTF-8 lead byte is above ASCII, comes last.
  EXPECT_EQ(search_index::sorted_facet_counts(std::move(table)),
            (std::vector<search_index::FacetCount>{{"c", 5}, {"Zed", 2}, {"a", 2}, {"ab", 2}, {"b", 2}, {"é", 2}}));
}

TEST(FacetSummary, TalliesEveryFacetAndDateRanges) {
  search_index::FacetTally tally;
  search_index::DocFacets first = doc({"x"}, 300, 7);
  first.status = fv("Done");
  first.authors = {fv("Ann"), fv("Bob")};
  // A document with no tags and no dates contributes only its status and author.
  search_index::DocFacets second = doc({}, std::nullopt, std::nullopt);
  second.status = fv("done");
  second.authors = {fv("ann")};
  search_index::DocFacets third = doc({"x", "y"}, 100, std::nullopt);
  for (const search_index::DocFacets* d : {&first, &second, &third}) search_index::tally_facets(tally, *d);

  const search_index::SearchFacets facets = finish_facets(std::move(tally));
  EXPECT_EQ(facets.tags, (std::vector<search_index::FacetCount>{{"x", 2}, {"y", 1}}));
  EXPECT_EQ(facets.authors, (std::vector<search_index::FacetCount>{{"Ann", 2}, {"Bob", 1}}));
  EXPECT_EQ(facets.statuses, (std::vector<search_index::FacetCount>{{"Done", 2}}));
  // Only the first and third documents carry a created time, so the range spans 100 to 300. Only
  // the first has a modified time, giving 7 to 7.
  EXPECT_EQ(facets.created, (search_index::FacetRange{100, 300}));
  EXPECT_EQ(facets.modified, (search_index::FacetRange{7, 7}));
  EXPECT_EQ(json::write_compact(facets),
            R"({"tags":[{"value":"x","count":2},{"value":"y","count":1}],)"
            R"("authors":[{"value":"Ann","count":2},{"value":"Bob","count":1}],)"
            R"("statuses":[{"value":"Done","count":2}],"created":{"min":100,"max":300},)"
            R"("modified":{"min":7,"max":7}})");
}

}  // namespace
}  // namespace brelto::search
