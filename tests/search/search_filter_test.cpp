/*
 * Checks the search filter from two sides: reading it from JSON text with json::from_value, and
 * deciding whether a document's facets pass it. The matching cases are one table of filters and
 * facet sets. Each row goes through both search_filter_matches and a FilterMatcher built from the
 * filter, and the two must agree. filter_list_matches and search_filter_has_criteria are checked
 * on their own.
 */
#include "search/search_filter.hpp"

#include <gtest/gtest.h>

#include "json/record.hpp"
#include "search/search_filter_record.hpp"

namespace brelto::search {
namespace {

Result<SearchFilter> read_filter(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return fail(value.error());
  return json::from_value<SearchFilter>(*value);
}

// Dereferences facet_value_of unchecked, so every value passed here must hold a non-blank
// character; a blank input yields no value.
std::vector<search_index::FacetValue> facets(std::initializer_list<std::string_view> values) {
  std::vector<search_index::FacetValue> out;
  for (const auto value : values) out.push_back(*search_index::facet_value_of(value));
  return out;
}

TEST(SearchFilterReading, FieldsAndTheirTypes) {
  // Values are kept exactly as written, with no trimming, no lower-casing and no dropping of
  // duplicates or empty strings. "Tags" and "other" are unknown keys and are ignored, null leaves
  // a bound unset, and both i64 extremes are accepted.
  const auto filter = read_filter(R"({"tags":["Work"," home "],"authors":[],"statuses":["done","done",""],
      "createdFrom":-5,"createdTo":null,"modifiedFrom":0,"modifiedTo":9223372036854775807,
      "timeFrom":-9223372036854775808,"Tags":["ignored"],"other":{"x":1}})");
  ASSERT_TRUE(filter) << filter.error();
  EXPECT_EQ(filter->tags, (std::vector<std::string>{"Work", " home "}));
  EXPECT_TRUE(filter->authors.empty());
  EXPECT_EQ(filter->statuses, (std::vector<std::string>{"done", "done", ""}));
  EXPECT_EQ(filter->created_from, -5);
  EXPECT_FALSE(filter->created_to);
  EXPECT_EQ(filter->modified_from, 0);
  EXPECT_EQ(filter->modified_to, INT64_MAX);
  EXPECT_EQ(filter->time_from, INT64_MIN);
  EXPECT_FALSE(filter->time_to);
}

TEST(SearchFilterReading, EmptyObjectHasNoCriteria) {
  // Keys are matched case-sensitively, so an object holding only "Tags" reads as the default
  // filter, with nothing to test.
  const auto filter = read_filter(R"({"Tags":["work"]})");
  ASSERT_TRUE(filter);
  EXPECT_EQ(*filter, SearchFilter{});
  EXPECT_FALSE(search_filter_has_criteria(*filter));
}

TEST(SearchFilterReading, WrongTypesFailWithTheReaderMessage) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"createdTo":1.5})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"createdTo":"200"})", "invalid type: string \"200\", expected i64"},
      {R"({"timeTo":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"modifiedFrom":1e3})", "invalid type: floating point `1000.0`, expected i64"},
      {R"({"tags":null})", "invalid type: unit value, expected a sequence"},
      {R"({"authors":"ann"})", "invalid type: string \"ann\", expected a sequence"},
      {R"({"statuses":["done",3]})", "invalid type: integer `3`, expected a string"},
      {R"([])", "invalid type: sequence, expected struct SearchFilter"},
      {R"("tags")", "invalid type: string \"tags\", expected struct SearchFilter"},
      {R"(true)", "invalid type: boolean `true`, expected struct SearchFilter"},
  };
  // Bounds take only whole i64 numbers. 1e3 fails even though its value is whole, and
  // 9223372036854775808 fails as one past INT64_MAX. Null is allowed for a bound but refused for a
  // list, and each failure must carry the reader's message word for word.
  for (const auto& c : cases) {
    const auto filter = read_filter(c.text);
    ASSERT_FALSE(filter) << c.text;
    EXPECT_EQ(filter.error(), c.error) << c.text;
  }
}

TEST(SearchFilterMatching, Table) {
  search_index::DocFacets work_garden;
  work_garden.tags = facets({"Work", "garden"});
  search_index::DocFacets untagged;
  search_index::DocFacets done;
  done.status = search_index::facet_value_of("Done");
  search_index::DocFacets work_by_bob;
  work_by_bob.tags = facets({"work"});
  work_by_bob.authors = facets({"Bob"});
  // Builds facets holding only a created stamp and, optionally, a modified stamp, for the date
  // rows.
  auto created = [](std::optional<std::uint64_t> c, std::optional<std::uint64_t> m = std::nullopt) {
    search_index::DocFacets d;
    d.created = c;
    d.modified = m;
    return d;
  };

  const SearchFilter no_criteria;
  SearchFilter tags_work_home;
  tags_work_home.tags = {"Work", "home"};
  SearchFilter tags_padded;
  // The value has blank characters on both ends, which are trimmed before comparison, so it still
  // meets the document's Work tag.
  tags_padded.tags = {" Work\xE3\x80\x80"};
  SearchFilter tags_work;
  tags_work.tags = {"work"};
  SearchFilter tags_prefix;
  tags_prefix.tags = {"wor"};
  SearchFilter work_and_ann;
  work_and_ann.tags = {"work"};
  work_and_ann.authors = {"ann"};
  SearchFilter statuses_done;
  statuses_done.statuses = {" DONE "};
  SearchFilter created_range;
  created_range.created_from = 100;
  created_range.created_to = 200;
  SearchFilter modified_to;
  modified_to.modified_to = 0;
  SearchFilter time_from;
  time_from.time_from = 100;
  SearchFilter time_window;
  time_window.time_from = 100;
  time_window.time_to = 120;
  SearchFilter blank_tag;
  // Trims to an empty key, which none of work_garden's tags has.
  blank_tag.tags = {"   "};

  struct Case {
    const char* name;
    // Held by reference to the filters above, so the table must not outlive them.
    const SearchFilter& filter;
    search_index::DocFacets document;
    bool passes;
  } cases[] = {
      {"no criteria, no facets", no_criteria, untagged, true},
      {"any of the tags", tags_work_home, work_garden, true},
      {"tag with blanks", tags_padded, work_garden, true},
      {"untagged document", tags_work, untagged, false},
      {"no prefix matching", tags_prefix, work_garden, false},
      {"tags and authors both required", work_and_ann, work_by_bob, false},
      {"status missing", statuses_done, untagged, false},
      {"status matches by key", statuses_done, done, true},
      {"created at the lower bound", created_range, created(100), true},
      {"created below the upper bound", created_range, created(199), true},
      {"created at the upper bound", created_range, created(200), false},
      {"created below the lower bound", created_range, created(99), false},
      {"no created stamp", created_range, created(std::nullopt, 150), false},
      {"modified bound needs a modified stamp", modified_to, created(50), false},
      {"time through modified", time_from, created(50, 150), true},
      {"time through created", time_from, created(150, 50), true},
      {"time with neither in range", time_from, created(50), false},
      {"time window misses both", time_window, created(50, 150), false},
      {"blank filter value matches only empty keys", blank_tag, work_garden, false},
  };
  // Within one list any value suffices, but every non-empty list must match. created_from is
  // inclusive and created_to exclusive, so 100 and 199 pass while 99 and 200 fail. A bound on a
  // stamp the document lacks fails. A time bound passes if either created or modified lies in
  // range: created 50 with modified 150 passes time_from 100, but the window from 100 to 120
  // misses both.
  for (const auto& c : cases) {
    EXPECT_EQ(search_filter_matches(c.filter, c.document), c.passes) << c.name;
    EXPECT_EQ(FilterMatcher(c.filter).matches(c.document), c.passes) << c.name;
  }
}

TEST(SearchFilterMatching, DatesCompareAsSignedValues) {
  SearchFilter filter;
  // The created stamp is unsigned. Passing 0 against a bound of -10 shows the two compare as
  // signed values rather than the bound turning into a huge unsigned number.
  filter.created_from = -10;
  search_index::DocFacets document;
  document.created = 0;
  EXPECT_TRUE(search_filter_matches(filter, document));
}

// An empty filter list passes any facets, even none, while a non-empty list needs at least one
// facet. The second value's bytes differ from the facet's yet it matches, so comparison is not raw
// byte equality. A blank value matches only an empty key.
TEST(SearchFilterMatching, ListTest) {
  EXPECT_TRUE(filter_list_matches({}, {}));
  EXPECT_TRUE(filter_list_matches({}, facets({"x"})));
  EXPECT_FALSE(filter_list_matches({"x"}, {}));
  EXPECT_TRUE(filter_list_matches({"nope", "\xCE\xA3\xCE\x91\xCE\xA3"}, facets({"\xCF\x83\xCE\xB1\xCF\x82"})));
  EXPECT_TRUE(filter_list_matches({"  "}, {search_index::FacetValue{"", ""}}));
}

// A list counts as a criterion once it has any entry, even an empty string, and any set bound
// counts, zero included.
TEST(SearchFilterCriteria, AnyListOrBound) {
  EXPECT_FALSE(search_filter_has_criteria({}));
  SearchFilter filter;
  filter.statuses = {""};
  EXPECT_TRUE(search_filter_has_criteria(filter));
  filter = {};
  filter.time_to = 0;
  EXPECT_TRUE(search_filter_has_criteria(filter));
}

}  // namespace
}  // namespace brelto::search
