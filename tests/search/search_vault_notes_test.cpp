/*
 * Compares search_vault_notes, which answers from a search index kept under a cache folder, with
 * search_by_scan, which reads the vault's notes directly. The fixture is five notes with
 * last-write times 1000 to 5000. After each call, last_search_stats reports which path answered
 * and how many notes were read, so a test can tell a load that builds the index from one that
 * reuses it. Other tests call load_search_index and search_loaded_index directly to check tie
 * order, a held mapping after its file is replaced, and body ranges outside the blob.
 */
#include "search/search_vault_notes.hpp"

#include <gtest/gtest.h>

#include "search/index_search.hpp"
#include "search/search_by_scan.hpp"
#include "search/search_query.hpp"
#include "search_index/search_index.hpp"
#include "search_index/search_index_registry.hpp"
#include "search_test_support.hpp"
#include "support/scoped_cache_dir.hpp"

namespace brelto::search {
namespace {

using testing::paths_of;
using testing::write_note;

class SearchVaultNotesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only alpha, beta and delta mention garden. Tags, status and author sit in frontmatter, which
    // the exclude_frontmatter test relies on.
    write_note(vault_ / "alpha.md", "---\ntags: [work]\nstatus: Doing\n---\n# Garden plan\n\nthe garden pond\n", 1000);
    write_note(vault_ / "beta.md", "---\ntags: [home, Work]\n---\ngarden garden garden notes\n", 2000);
    write_note(vault_ / "gamma.md", "nothing about plants\n", 3000);
    write_note(vault_ / "Notes/delta.md", "---\nauthor: Ann\n---\npond life and GARDEN\n", 4000);
    write_note(vault_ / "Notes/eps.md", "---\ntags: [work]\n---\nno match here\n", 5000);
  }

  // Turns off hide_gitignored so every note in the temporary vault is searched; limit and
  // exclude_frontmatter keep SearchRequest's defaults.
  SearchRequest request(std::string query, SearchFilter filter = {}) const {
    SearchRequest r;
    r.vault_path = vault_.path().string();
    r.query = std::move(query);
    r.filter = std::move(filter);
    r.hide_gitignored = false;
    return r;
  }

  // The reference answer: the same terms, filter and frontmatter setting searched by reading
  // files, with no index.
  SearchHits scan(const SearchRequest& r) const {
    SearchQuery query;
    query.terms = query_terms(r.query);
    query.filter = r.filter;
    query.exclude_frontmatter = r.exclude_frontmatter;
    return search_by_scan(query, vault_.path(), r.limit, r.hide_gitignored);
  }

  std::string path(std::string_view relative) const { return (vault_ / relative).string(); }

  test_support::ScopedCacheDir cache_;
  test_support::TempFolder vault_{"brelto-search-vault"};
};

TEST_F(SearchVaultNotesTest, TheIndexAnswersLikeTheScan) {
  SearchFilter work;
  work.tags = {"work"};
  SearchFilter ann;
  ann.authors = {"ANN"};
  const SearchRequest requests[] = {request("garden"), request("Garden POND"), request("", work),
                                    request("garden", work), request("pond", ann), request("zebra")};
  for (const auto& r : requests) {
    const auto response = search_vault_notes(r);
    EXPECT_EQ(last_search_stats().answered_by, SearchAnswer::index) << r.query;
    const auto expected = scan(r);
    // Hits and facet counts must both equal the scan's for every request, including an empty query
    // with a tag filter and a term no note holds.
    EXPECT_EQ(response.results, expected.results) << r.query;
    EXPECT_EQ(response.facets, expected.facets) << r.query;
    EXPECT_EQ(response.mode, "keyword");
    EXPECT_EQ(response.query, r.query);
  }
  EXPECT_EQ(paths_of(search_vault_notes(request("garden")).results),
            (std::vector<std::string>{path("alpha.md"), path("beta.md"), path("Notes/delta.md")}));
}

TEST_F(SearchVaultNotesTest, ExcludingFrontmatterIsAnsweredByTheScan) {
  // The index exists by now, so the scan answering below follows from exclude_frontmatter, not
  // from a missing index.
  search_vault_notes(request("garden"));  // builds the index
  auto r = request("work");
  r.exclude_frontmatter = true;
  const auto response = search_vault_notes(r);
  EXPECT_EQ(last_search_stats().answered_by, SearchAnswer::scan);
  // work appears only in frontmatter tags, so with frontmatter left out nothing matches, while the
  // facets still cover the whole vault.
  EXPECT_TRUE(response.results.empty());
  EXPECT_EQ(response.facets, scan(request("")).facets);
}

TEST_F(SearchVaultNotesTest, OnlyTheNotesUpToTheLimitAreReadAgain) {
  // With these 12 plus alpha, beta and delta, 15 notes hold garden, well over the limit of 3.
  for (int i = 0; i < 12; ++i) write_note(vault_ / ("many" + std::to_string(i) + ".md"), "garden\n");
  auto r = request("garden");
  r.limit = 3;
  search_vault_notes(r);  // the first load builds the index
  const auto response = search_vault_notes(r);
  EXPECT_EQ(response.results.size(), 3u);
  EXPECT_EQ(last_search_stats().answered_by, SearchAnswer::index);
  // Only the three returned notes are opened to confirm them, not all 15 candidates.
  EXPECT_EQ(last_search_stats().notes_read, 3u);
}

TEST_F(SearchVaultNotesTest, CandidatesThatNoLongerMatchMakeRoomForTheNext) {
  auto r = request("garden");
  r.limit = 2;
  EXPECT_EQ(paths_of(search_vault_notes(r).results), (std::vector<std::string>{path("alpha.md"), path("beta.md")}));
  // Changed behind the index's back (no watcher mark): the in-memory index
  // still ranks them, the notes read now decide.
  std::filesystem::remove(vault_ / "alpha.md");
  write_note(vault_ / "beta.md", "weeds only\n");
  const auto response = search_vault_notes(r);
  EXPECT_EQ(last_search_stats().answered_by, SearchAnswer::index);
  // beta no longer matches and alpha is gone, so delta, the next candidate in rank, fills the
  // freed place.
  EXPECT_EQ(paths_of(response.results), (std::vector<std::string>{path("Notes/delta.md")}));
  // beta.md and delta.md; alpha.md could not be opened.
  EXPECT_EQ(last_search_stats().notes_read, 2u);
}

TEST_F(SearchVaultNotesTest, FilterIsCheckedAgainOnTheNoteAsItIsNow) {
  SearchFilter work;
  work.tags = {"work"};
  auto r = request("", work);
  // With an empty query the tagged notes come back newest first by last-write time: eps 5000, beta
  // 2000, alpha 1000.
  EXPECT_EQ(paths_of(search_vault_notes(r).results),
            (std::vector<std::string>{path("Notes/eps.md"), path("beta.md"), path("alpha.md")}));
  // Rewritten with the same last-write time but without the work tag. Its drop from the results
  // shows the filter is checked on the note as read now.
  write_note(vault_ / "beta.md", "---\ntags: [home]\n---\ngarden\n", 2000);
  EXPECT_EQ(paths_of(search_vault_notes(r).results),
            (std::vector<std::string>{path("Notes/eps.md"), path("alpha.md")}));
}

TEST_F(SearchVaultNotesTest, EmptyQueriesAndLimitZero) {
  const auto whole = scan(request("")).facets;
  // A query of only blanks counts as empty: no hits, whole-vault facets, and the query echoed
  // exactly as given.
  for (const std::string query : {"", "   \t "}) {
    const auto response = search_vault_notes(request(query));
    EXPECT_TRUE(response.results.empty());
    EXPECT_EQ(response.facets, whole);
    EXPECT_EQ(response.query, query);
  }
  auto r = request("garden");
  r.limit = 0;
  const auto response = search_vault_notes(r);
  EXPECT_TRUE(response.results.empty());
  EXPECT_EQ(response.facets, whole);
  // A zero limit still returns facets but opens no note.
  EXPECT_EQ(last_search_stats().notes_read, 0u);
}

TEST_F(SearchVaultNotesTest, EqualScoresKeepTheIndexOrder) {
  // Three notes with identical bodies score equally; they are written in an order that differs
  // from their names' order.
  for (const char* name : {"t3.md", "t1.md", "t2.md"}) write_note(vault_ / name, "pond\n");
  const auto index = search_index::load_search_index(cache_.path(), vault_.path(), false);
  ASSERT_TRUE(index);
  // Picks out the tN.md notes: a five-character file name starting with t.
  auto is_twin = [](const std::string& p) {
    const auto name = std::filesystem::path(p).filename().string();
    return name.size() == 5 && name.front() == 't';
  };
  std::vector<std::string> in_index;
  for (const auto& document : index->documents) {
    const std::string path(document.path);
    if (is_twin(path)) in_index.push_back(path);
  }
  ASSERT_EQ(in_index.size(), 3u);
  std::vector<std::string> tied;
  for (const auto& result : search_vault_notes(request("pond")).results) {
    if (is_twin(result.path)) tied.push_back(result.path);
  }
  // Tied hits keep the order of the index's document list.
  EXPECT_EQ(tied, in_index);
}

TEST_F(SearchVaultNotesTest, AHeldIndexAnswersFromItsOwnMappingAfterTheFileIsReplaced) {
  // Large bodies and many of them: scored in pieces over the cores.
  write_note(vault_ / "big.md", std::string(1500000, 'x') + " garden pond\n");
  // big.md and 1200 mid notes of growing size each hold both terms. With alpha and delta, the
  // fixture notes holding both, that makes the 1203 hits checked below.
  for (int i = 0; i < 1200; ++i) {
    write_note(vault_ / ("mid" + std::to_string(i) + ".md"), std::string(700 + i, 'y') + " pond garden\n");
  }
  const auto loaded = search_index::load_search_index(cache_.path(), vault_.path(), false);
  ASSERT_TRUE(loaded);
  ASSERT_NE(loaded->mapping, nullptr);
  SearchQuery query;
  query.terms = query_terms("garden pond");
  const auto before = search_loaded_index(*loaded, query, 2000);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->size(), 1203u);

  // A refresh replaces the file; the old index still answers the same.
  write_note(vault_ / "zz.md", "garden pond again\n");
  // Marking the index stale makes the next load rebuild it with a new mapping. The old file is
  // then deleted, yet the held index still answers identically, while the refreshed one also finds
  // zz.md for 1204 hits.
  search_index::mark_search_index_stale(vault_.path(), {});
  const auto refreshed = search_index::load_search_index(cache_.path(), vault_.path(), false);
  ASSERT_TRUE(refreshed);
  EXPECT_NE(refreshed->mapping, loaded->mapping);
  std::filesystem::remove(loaded->index_path);
  const auto after = search_loaded_index(*loaded, query, 2000);
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, *before);
  EXPECT_EQ(search_loaded_index(*refreshed, query, 2000)->size(), 1204u);
}

TEST_F(SearchVaultNotesTest, BodyRangesOutsideTheBlobAreLeftOut) {
  const auto loaded = search_index::load_search_index(cache_.path(), vault_.path(), false);
  ASSERT_TRUE(loaded);
  search_index::SearchIndex broken = *loaded;
  // Points every document's body at the blob's end, so each body range lies outside it and only
  // titles can match.
  for (auto& document : broken.documents) document.offset = broken.blob.size();
  SearchQuery query;
  query.terms = {"plants"};
  const auto results = search_loaded_index(broken, query, 10);
  // The out-of-range bodies are skipped; the search itself still succeeds.
  ASSERT_TRUE(results);
  // gamma.md's title matches nothing; its body is out of range.
  EXPECT_TRUE(results->empty());
}

TEST(SearchVaultNotesNoIndex, AnUnwritableCacheFolderKeepsTheIndexInMemory) {
  test_support::ScopedCacheDir cache;
  test_support::TempFolder vault("brelto-search-vault");
  write_note(vault / "a.md", "garden\n");
  // A missing folder is made; one below a plain file cannot be.
  test_support::write_text_file(cache.path() / "missing", "");
  // The cache folder now lies below a plain file, so the index cannot be written to disk.
  test_support::ScopedCacheDir deeper(cache.path() / "missing" / "deeper");
  SearchRequest r;
  r.vault_path = vault.path().string();
  r.query = "garden";
  r.hide_gitignored = false;
  const auto response = search_vault_notes(r);
  // The index still answers from memory, and its hits equal a scan's.
  EXPECT_EQ(last_search_stats().answered_by, SearchAnswer::index);
  EXPECT_EQ(response.results.size(), 1u);
  SearchQuery query;
  query.terms = query_terms(r.query);
  EXPECT_EQ(response.results, search_by_scan(query, vault.path(), r.limit, false).results);
}

}  // namespace
}  // namespace brelto::search
