#include <gtest/gtest.h>

#include "json/record.hpp"
#include "search/facet_summary.hpp"
#include "search/facet_summary_record.hpp"

namespace brelto::search {
namespace {

FacetValue fv(std::string value) { return *facet_value_of(value); }

DocFacets doc(std::vector<std::string> tags, std::optional<std::uint64_t> created = {},
              std::optional<std::uint64_t> modified = {}) {
  DocFacets facets;
  for (auto& tag : tags) facets.tags.push_back(fv(tag));
  facets.created = created;
  facets.modified = modified;
  return facets;
}

TEST(FacetSummary, NoDocumentsGiveEmptyListsAndNoRanges) {
  const SearchFacets facets = finish_facets(FacetTally{});
  EXPECT_EQ(facets, SearchFacets{});
  EXPECT_EQ(json::write_compact(facets), R"({"tags":[],"authors":[],"statuses":[],"created":null,"modified":null})");
}

TEST(FacetSummary, FirstSpellingIsShownAndCountsMerge) {
  FacetTally tally;
  tally_facets(tally, doc({"Work"}));
  tally_facets(tally, doc({"work"}));
  EXPECT_EQ(finish_facets(std::move(tally)).tags, (std::vector<FacetCount>{{"Work", 2}}));
}

TEST(FacetSummary, LargerCountFirstThenValueBytes) {
  FacetCountTable table;
  const std::pair<const char*, int> counts[] = {{"b", 2}, {"c", 5}, {"a", 2}, {"ab", 2}, {"Zed", 2}, {"é", 2}};
  for (const auto& [value, n] : counts) {
    for (int i = 0; i < n; ++i) count_facet_value(table, fv(value));
  }
  EXPECT_EQ(sorted_facet_counts(std::move(table)),
            (std::vector<FacetCount>{{"c", 5}, {"Zed", 2}, {"a", 2}, {"ab", 2}, {"b", 2}, {"é", 2}}));
}

TEST(FacetSummary, TalliesEveryFacetAndDateRanges) {
  FacetTally tally;
  DocFacets first = doc({"x"}, 300, 7);
  first.status = fv("Done");
  first.authors = {fv("Ann"), fv("Bob")};
  DocFacets second = doc({}, std::nullopt, std::nullopt);
  second.status = fv("done");
  second.authors = {fv("ann")};
  DocFacets third = doc({"x", "y"}, 100, std::nullopt);
  for (const DocFacets* d : {&first, &second, &third}) tally_facets(tally, *d);

  const SearchFacets facets = finish_facets(std::move(tally));
  EXPECT_EQ(facets.tags, (std::vector<FacetCount>{{"x", 2}, {"y", 1}}));
  EXPECT_EQ(facets.authors, (std::vector<FacetCount>{{"Ann", 2}, {"Bob", 1}}));
  EXPECT_EQ(facets.statuses, (std::vector<FacetCount>{{"Done", 2}}));
  EXPECT_EQ(facets.created, (FacetRange{100, 300}));
  EXPECT_EQ(facets.modified, (FacetRange{7, 7}));
  EXPECT_EQ(json::write_compact(facets),
            R"({"tags":[{"value":"x","count":2},{"value":"y","count":1}],)"
            R"("authors":[{"value":"Ann","count":2},{"value":"Bob","count":1}],)"
            R"("statuses":[{"value":"Done","count":2}],"created":{"min":100,"max":300},)"
            R"("modified":{"min":7,"max":7}})");
}

}  // namespace
}  // namespace brelto::search
