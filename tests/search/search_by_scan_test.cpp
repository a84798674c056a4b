/*
 * Runs search_by_scan over notes written into a temporary vault with chosen file times. With no
 * terms, filtered notes come back newest first with score 0. With terms, they are ordered by
 * score, and ties keep the listing order. Facets count every note the listing admits, whatever the
 * query, filter or limit, while the limit cuts only the results. Further cases cover excluded
 * frontmatter, git-ignored notes, links leading out of the vault, names that are not UTF-8, and a
 * missing vault.
 */
#include "search/search_by_scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "search/search_query.hpp"
#include "search_test_support.hpp"
#include "support/git_repo.hpp"
#include "vault/scan/index_notes.hpp"

namespace brelto::search {
namespace {

using testing::paths_of;
using testing::write_note;

// Terms pass through query_terms, so blank text gives an empty term list.
SearchQuery query_of(std::string_view text, SearchFilter filter = {}) {
  SearchQuery query;
  query.terms = query_terms(text);
  query.filter = std::move(filter);
  return query;
}

SearchFilter tag_filter(std::string tag) {
  SearchFilter filter;
  filter.tags = {std::move(tag)};
  return filter;
}

class SearchByScanTest : public ::testing::Test {
 protected:
  // The third argument is the note's file time, which the newest-first order and the modified
  // facet read back. Five readable notes carry the work tag, new.md also carries home, and
  // Sub/deep.md has a status.
  void SetUp() override {
    write_note(vault_ / "old.md", "---\ntags: [work]\n---\nold garden\n", 1000);
    write_note(vault_ / "new.md", "---\ntags: [work, home]\n---\nnew garden garden\n", 3000);
    write_note(vault_ / "b-same.md", "---\ntags: [work]\n---\nsame time b\n", 2000);
    write_note(vault_ / "a-same.md", "---\ntags: [work]\n---\nsame time a\n", 2000);
    // The frontmatter date wins over the file time.
    write_note(vault_ / "dated.md", "---\ntags: [work]\n_modified: 2001-09-09T01:46:40Z\n---\ndated\n", 500);
    write_note(vault_ / "plain.md", "plain garden note\n", 4000);
    write_note(vault_ / "Sub/deep.md", "---\nstatus: Done\n---\ndeep\n", 100);
    // The invalid bytes keep broken.md out of both results and facets, even though it holds
    // "garden" and the work tag.
    write_note(vault_ / "broken.md", "---\ntags: [work]\n---\ngarden \xFF\xFE\n", 5000);
  }

  std::string path(std::string_view relative) const { return (vault_ / relative).string(); }

  test_support::TempFolder vault_{"brelto-search-vault"};
};

TEST_F(SearchByScanTest, NoTermsWithAFilterListsNewestFirst) {
  // Times descend 1000000000, 3000, 2000, 2000, 1000. The two notes at 2000 fall back to path
  // order, so a-same comes before b-same.
  const auto hits = search_by_scan(query_of("", tag_filter("work")), vault_.path(), 100, false);
  // dated.md: 1000000000 from its frontmatter; equal times by path.
  EXPECT_EQ(paths_of(hits.results), (std::vector<std::string>{path("dated.md"), path("new.md"), path("a-same.md"),
                                                              path("b-same.md"), path("old.md")}));
  for (const auto& result : hits.results) EXPECT_EQ(result.score, 0);
  // The snippet is taken from the text after the frontmatter, and tags keep their frontmatter
  // order.
  EXPECT_EQ(hits.results[1].snippet, "new garden garden");
  EXPECT_EQ(hits.results[1].tags, (std::vector<std::string>{"work", "home"}));
}

TEST_F(SearchByScanTest, NoTermsAndNoCriteriaGiveOnlyFacets) {
  const auto hits = search_by_scan(query_of("  "), vault_.path(), 100, false);
  EXPECT_TRUE(hits.results.empty());
  // broken.md is not UTF-8: not counted.
  EXPECT_EQ(hits.facets.tags, (std::vector<search_index::FacetCount>{{"work", 5}, {"home", 1}}));
  EXPECT_EQ(hits.facets.statuses, (std::vector<search_index::FacetCount>{{"Done", 1}}));
  ASSERT_TRUE(hits.facets.modified);
  // The minimum comes from Sub/deep.md; the maximum comes from dated.md's frontmatter date, not
  // its file time of 500.
  EXPECT_EQ(hits.facets.modified->min, 100u);
  EXPECT_EQ(hits.facets.modified->max, 1000000000u);
}

TEST_F(SearchByScanTest, TermsOrderByScoreAndTiesKeepTheListOrder) {
  // Three identical texts get identical scores, so only the tie rule can order them.
  write_note(vault_ / "twin1.md", "pond\n");
  write_note(vault_ / "twin2.md", "pond\n");
  write_note(vault_ / "twin3.md", "pond\n");
  const auto hits = search_by_scan(query_of("pond"), vault_.path(), 100, false);
  std::vector<std::string> listed;
  // The expected order is whatever scan_notes_for_index lists, not an assumed sort.
  for (const auto& note : vault::scan_notes_for_index(vault_.path(), false)) {
    if (note.path.filename().string().starts_with("twin")) listed.push_back(note.path.string());
  }
  EXPECT_EQ(paths_of(hits.results), listed);

  const auto garden = search_by_scan(query_of("garden"), vault_.path(), 100, false);
  // new.md holds the term twice and leads with a strictly higher score.
  EXPECT_EQ(paths_of(garden.results), (std::vector<std::string>{path("new.md"), path("plain.md"), path("old.md")}));
  EXPECT_GT(garden.results[0].score, garden.results[1].score);
}

TEST_F(SearchByScanTest, FacetsDescribeEveryNoteWhateverTheQueryFilterAndLimit) {
  const auto all = search_by_scan(query_of(""), vault_.path(), 100, false);
  for (std::uint64_t limit : {0, 1, 100}) {
    // Only new.md has both "garden" and the home tag, so the result count is min(limit, 1), while
    // the facets equal those of the unfiltered run.
    const auto filtered = search_by_scan(query_of("garden", tag_filter("home")), vault_.path(), limit, false);
    EXPECT_EQ(filtered.facets, all.facets);
    EXPECT_EQ(filtered.results.size(), std::min<std::uint64_t>(limit, 1));
  }
}

TEST_F(SearchByScanTest, LimitKeepsTheBest) {
  // A limit of 2 keeps the first two of the newest-first order: dated.md at 1000000000 and new.md
  // at 3000.
  const auto hits = search_by_scan(query_of("", tag_filter("work")), vault_.path(), 2, false);
  EXPECT_EQ(paths_of(hits.results), (std::vector<std::string>{path("dated.md"), path("new.md")}));
  EXPECT_TRUE(search_by_scan(query_of("garden"), vault_.path(), 0, false).results.empty());
}

TEST_F(SearchByScanTest, ExcludedFrontmatterIsNotSearched) {
  SearchQuery query = query_of("home");
  // In the whole vault, "home" appears only in new.md's frontmatter tag list.
  EXPECT_EQ(search_by_scan(query, vault_.path(), 10, false).results.size(), 1u);
  query.exclude_frontmatter = true;
  EXPECT_TRUE(search_by_scan(query, vault_.path(), 10, false).results.empty());
}

TEST(SearchByScanGit, HidesWhatGitIgnoresOnlyWhenAsked) {
  test_support::HermeticGitEnvironment hermetic;
  test_support::GitRepo repo;
  repo.write(".gitignore", "ignored.md\n");
  repo.write("kept.md", "garden kept\n");
  repo.write("ignored.md", "---\ntags: [secret]\n---\ngarden ignored\n");
  // Passing true hides git-ignored notes; the hidden note's tag then disappears from the facets
  // too.
  const auto hidden = search_by_scan(query_of("garden"), repo.root(), 10, true);
  EXPECT_EQ(paths_of(hidden.results), (std::vector<std::string>{(repo / "kept.md").string()}));
  EXPECT_TRUE(hidden.facets.tags.empty());
  const auto shown = search_by_scan(query_of("garden"), repo.root(), 10, false);
  EXPECT_EQ(shown.results.size(), 2u);
  EXPECT_EQ(shown.facets.tags, (std::vector<search_index::FacetCount>{{"secret", 1}}));
}

// A search finds what the listing lists and the note commands open: no
// text from behind a link that leads out of the vault, no note under a name
// that is not UTF-8, and both of two names that differ only in case.
TEST(SearchByScanMembership, OnlyNotesTheNoteCommandsCanOpenAreSearched) {
  test_support::TempFolder root{"brelto-search-membership"};
  const std::filesystem::path vault = root / "vault";
  write_note(root / "outside-secret.md", "---\ntags: [secret]\n---\ngarden secret\n");
  write_note(root / "outside" / "deep.md", "garden deep secret\n");
  write_note(vault / "Case.md", "garden upper\n", 2000);
  write_note(vault / "case.md", "garden lower\n", 1000);
  write_note(vault / "caf\xFF.md", "---\ntags: [badname]\n---\ngarden bad name\n");
  // leak.md and linked lead out of the vault, and caf\xFF.md has a name that is not UTF-8; none of
  // these may show up.
  std::filesystem::create_symlink("../outside-secret.md", vault / "leak.md");
  std::filesystem::create_directory_symlink("../outside", vault / "linked");
  std::filesystem::create_symlink("case.md", vault / "alias.md");  // stays inside

  const auto hits = search_by_scan(query_of("garden"), vault, 10, false);
  auto found = paths_of(hits.results);
  // Sorted because only membership is under test here, not order.
  std::sort(found.begin(), found.end());
  // alias.md is found under its own path, because its target stays inside the vault.
  EXPECT_EQ(found, (std::vector<std::string>{(vault / "Case.md").string(), (vault / "alias.md").string(),
                                             (vault / "case.md").string()}));
  // Neither snippets nor tag facets may carry text reached through the outside links or the badly
  // named note.
  for (const auto& result : hits.results) EXPECT_EQ(result.snippet.find("secret"), std::string::npos);
  EXPECT_TRUE(hits.facets.tags.empty());
}

TEST(SearchByScanEmpty, MissingVaultGivesNothing) {
  // A vault folder that does not exist yields empty results and default facets, with no exception.
  const auto hits = search_by_scan(query_of("garden"), "/nonexistent/brelto/vault", 10, true);
  EXPECT_TRUE(hits.results.empty());
  EXPECT_EQ(hits.facets, search_index::SearchFacets{});
}

}  // namespace
}  // namespace brelto::search
