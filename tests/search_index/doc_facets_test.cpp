/*
 * Checks the per-note facets of the search index. facet_value_of turns a raw string into a trimmed
 * display value plus a lower-cased key. build_search_document reads tags, status, authors and
 * dates from a note's frontmatter, with file times as fallback. The facets are written in a
 * compact JSON form and a binary form stored in the index file. Each writer is checked by round
 * trip through its reader, and each reader is checked on damaged input.
 */
#include <gtest/gtest.h>

#include <string>

#include "search_index/doc_facets.hpp"

namespace brelto::search {
namespace {

search_index::FacetValue fv(std::string value, std::string key) { return search_index::FacetValue{std::move(value), std::move(key)}; }

TEST(FacetValueOf, TrimsUnicodeWhiteSpaceAndLowerCasesFully) {
  EXPECT_EQ(search_index::facet_value_of("\u3000 Work\u00a0\t"), fv("Work", "work"));
  // Full mapping: İ becomes i + combining dot; a final capital sigma
  // becomes a final sigma.
  EXPECT_EQ(search_index::facet_value_of("İSTANBUL")->key, "i\u0307stanbul");
  EXPECT_EQ(search_index::facet_value_of("ΟΔΟΣ")->key, "οδος");
  // Input that trims to nothing, including the empty string, yields no value.
  EXPECT_EQ(search_index::facet_value_of(" \u2003\n"), std::nullopt);
  EXPECT_EQ(search_index::facet_value_of(""), std::nullopt);
}

TEST(BuildSearchDocument, NoteWithoutFrontmatterTakesTheFallbackDates) {
  const search_index::DocFacets facets = search_index::build_search_document("# Title\n\nbody text\n", 100, 200);
  EXPECT_TRUE(facets.tags.empty());
  EXPECT_TRUE(facets.authors.empty());
  EXPECT_EQ(facets.status, std::nullopt);
  // With no frontmatter, the given fallbacks 100 and 200 become created and modified.
  EXPECT_EQ(facets.created, 100u);
  EXPECT_EQ(facets.modified, 200u);

  const search_index::DocFacets bare = search_index::build_search_document("# Title\n", std::nullopt, std::nullopt);
  EXPECT_EQ(bare.created, std::nullopt);
  EXPECT_EQ(bare.modified, std::nullopt);
  // Absent values are written as null or as empty lists, with fields in the order tags, status,
  // authors, created, modified.
  EXPECT_EQ(search_index::doc_facets_to_json(bare), R"({"tags":[],"status":null,"authors":[],"created":null,"modified":null})");
}

TEST(BuildSearchDocument, FrontmatterDatesWinOverFileTimes) {
  const search_index::DocFacets facets = search_index::build_search_document(
      "---\n_date: \"2024-01-02T03:04:05Z\"\n_modified: \"2024-01-02T03:04:06Z\"\n---\nbody\n", 100, 200);
  // The frontmatter timestamps become Unix seconds, one second apart as in the text, and replace
  // the fallbacks 100 and 200.
  EXPECT_EQ(facets.created, 1704164645u);
  EXPECT_EQ(facets.modified, 1704164646u);

  // Only one of them given: the other falls back.
  const search_index::DocFacets half = search_index::build_search_document("---\n_date: \"2024-01-02T03:04:05Z\"\n---\n", 100, 200);
  EXPECT_EQ(half.created, 1704164645u);
  EXPECT_EQ(half.modified, 200u);
}

TEST(BuildSearchDocument, TagsKeepNoteOrderAndDropCaseDuplicates) {
  const search_index::DocFacets facets = search_index::build_search_document("---\ntags: [\" #Work \", Home, work, \"\", Ünï]\n---\n", {}, {});
  // The # and blanks are trimmed, work repeats Work's key and is dropped, and the empty entry
  // yields nothing. The first spelling of each key is kept.
  EXPECT_EQ(facets.tags, (std::vector<search_index::FacetValue>{fv("Work", "work"), fv("Home", "home"), fv("Ünï", "ünï")}));
}

TEST(BuildSearchDocument, StatusTakesTheTextOrTheFirstListItem) {
  struct Case {
    const char* frontmatter;
    std::optional<search_index::FacetValue> status;
  };
  const Case cases[] = {
      {"status: Doing", fv("Doing", "doing")},
      {"status: [Doing, Done]", fv("Doing", "doing")},
      {"status: \"   \"", std::nullopt},
      {"status: []", std::nullopt},
      {"title: none", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("---\n") + c.frontmatter + "\n---\nbody\n";
    // A plain string or the first list item gives the status; blank text, an empty list or no
    // status key gives none.
    EXPECT_EQ(search_index::build_search_document(text, {}, {}).status, c.status) << c.frontmatter;
  }
}

TEST(BuildSearchDocument, AuthorsComeFromAuthorKeysInByteOrderFirstSpellingWins) {
  const search_index::DocFacets facets = search_index::build_search_document("---\nauthor: [ann, Bob, 3]\nAuthor: Ann\n---\n", {}, {});
  // Author sorts before author in byte order, so Ann is read first and the later ann is a
  // duplicate. The number 3 is skipped.
  EXPECT_EQ(facets.authors, (std::vector<search_index::FacetValue>{fv("Ann", "ann"), fv("Bob", "bob")}));

  // A key that trims and lower-cases to author still counts, and the empty entry is dropped.
  const search_index::DocFacets padded = search_index::build_search_document("---\n\" AUTHOR \": [\"  Zoë \", \"\"]\n---\n", {}, {});
  EXPECT_EQ(padded.authors, (std::vector<search_index::FacetValue>{fv("Zoë", "zoë")}));

  const search_index::DocFacets plural = search_index::build_search_document("---\nauthors: [Ann]\nwriter: Bob\n---\n", {}, {});
  // Only keys reading author count; the plural and other names give no authors.
  EXPECT_TRUE(plural.authors.empty());
}

TEST(DocFacetsJson, WritesCompactlyInFieldOrderWithEscapes) {
  search_index::DocFacets facets;
  facets.tags = {fv("Wörk \"q\"", "wörk \"q\""), fv("a\\b\n", "a\\b\n")};
  facets.status = fv("Done", "done");
  facets.authors = {fv("Ann", "ann")};
  facets.created = 0;
  // The stamps span the whole unsigned 64-bit range, from 0 to its maximum.
  facets.modified = 18446744073709551615ULL;
  const std::string text = search_index::doc_facets_to_json(facets);
  EXPECT_EQ(text,
            R"({"tags":[{"value":"Wörk \"q\"","key":"wörk \"q\""},{"value":"a\\b\n","key":"a\\b\n"}],)"
            R"("status":{"value":"Done","key":"done"},"authors":[{"value":"Ann","key":"ann"}],)"
            R"("created":0,"modified":18446744073709551615})");
  EXPECT_EQ(search_index::doc_facets_from_json(text), facets);
}

TEST(DocFacetsJson, ReaderTakesAnyKeyOrderSkipsUnknownKeysAndDefaultsAbsentFields) {
  auto read = search_index::doc_facets_from_json(
      R"({"modified":5,"extra":{"deep":[1,2]},"status":null,"authors":[{"key":"b","value":"B","x":1}]})");
  ASSERT_TRUE(read) << read.error();
  search_index::DocFacets expected;
  expected.modified = 5;
  expected.authors = {fv("B", "b")};
  EXPECT_EQ(*read, expected);

  EXPECT_EQ(search_index::doc_facets_from_json("{}"), search_index::DocFacets{});
}

TEST(DocFacetsJson, ReaderRefusals) {
  struct Case {
    const char* text;
    const char* message_start;
  };
  const Case cases[] = {
      {R"({"tags":[],"tags":[]})", "duplicate field `tags`"},
      {R"({"tags":[{"value":"a"}]})", "missing field `key`"},
      {R"({"status":{"key":"a"}})", "missing field `value`"},
      {R"({"tags":null})", "invalid type: unit value"},
      {R"({"authors":null})", "invalid type: unit value"},
      {R"({"created":-1})", "invalid value: integer `-1`"},
      {R"({"modified":1.5})", "invalid type: floating point `1.5`"},
      {R"({"created":18446744073709551616})", "invalid type: floating point"},
      {R"({"tags":[])", "EOF while parsing"},
      {R"([])", "invalid length"},
  };
  // A null status is accepted but a null list is refused. One past the unsigned 64-bit maximum is
  // read as a floating point number and refused, and an array is refused by its length. Each error
  // must start with the given text.
  for (const Case& c : cases) {
    auto read = search_index::doc_facets_from_json(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().rfind(c.message_start, 0), 0u) << c.text << " -> " << read.error();
  }
}

// The binary form the index file stores: every field survives, and what
// does not read back exactly is refused.
TEST(DocFacetsBinary, RoundTripsAndRefusesDamagedBytes) {
  search_index::DocFacets full;
  full.tags = {fv("Wörk", "wörk"), fv("", "")};
  full.status = fv("Done", "done");
  full.authors = {fv("Ann", "ann"), fv("Bo", "bo")};
  full.created = 0;
  full.modified = 18446744073709551615ULL;
  search_index::DocFacets dates_only;
  dates_only.modified = 7;
  // Covers a value with an empty display and key, the largest stamp, only one date, and the
  // all-default facets.
  for (const auto& facets : {full, dates_only, search_index::DocFacets{}}) {
    const std::string bytes = search_index::encode_doc_facets(facets);
    EXPECT_EQ(search_index::decode_doc_facets(bytes), facets);
    // Every shorter prefix and one byte more are refused.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      // A prefix cut at any byte, the empty one included, must be refused, so no shorter read can
      // pass as complete.
      EXPECT_FALSE(search_index::decode_doc_facets(bytes.substr(0, cut))) << cut;
    }
    EXPECT_FALSE(search_index::decode_doc_facets(bytes + "x"));
  }
  std::string bad_text = search_index::encode_doc_facets(full);
  bad_text[13] = '\xff';  // inside the first tag's value
  // Text bytes that are not valid UTF-8 are refused rather than read back.
  EXPECT_FALSE(search_index::decode_doc_facets(bad_text));
  std::string unknown_bit = search_index::encode_doc_facets(dates_only);
  // Sets a bit in the first byte that the reader does not know, and the record is refused.
  unknown_bit[0] = '\x08';
  EXPECT_FALSE(search_index::decode_doc_facets(unknown_bit));
  // A count no rest could hold.
  EXPECT_FALSE(search_index::decode_doc_facets(std::string("\0\xff\xff\xff\xff", 5)));
}

}  // namespace
}  // namespace brelto::search
