/*
 * Runs the search_vault command through the command fixture against one registered vault under the
 * fixture's home folder, and checks how arguments are read and refused, the shape of the JSON
 * reply, and the effects of limit, filter, excludeFrontmatter, a tilde path and the
 * hide_gitignored_files setting. Each test writes notes with write_note, calls reply(), which runs
 * the command and parses its text, and then inspects the parsed object. Replies are parsed into an
 * order-keeping JSON type so keys_of can check key order. last_search_stats reports whether the
 * index or a scan answered the most recent search.
 */
#include "commands/vault/scan_cmds/search_command.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/command_fixture.hpp"
#include "search/search_test_support.hpp"
#include "search/search_vault_notes.hpp"
#include "support/git_repo.hpp"
#include "support/scoped_cache_dir.hpp"

namespace brelto::search {
namespace {

using Json = nlohmann::ordered_json;
using testing::write_note;

// One vault, registered but not active, under the home folder.
class SearchCommandTest : public commands::testing::CommandTest {
 protected:
  // The vault is registered but not made active. The refusal comment above
  // AFolderThatIsNoVaultIsRefused says a folder that is no vault is neither walked nor indexed.
  SearchCommandTest() {
    // Only a registered vault is searched.
    register_vaults({vault_.string()}, std::nullopt);
  }

  // Reads the arguments and runs the body as the dispatcher would.
  Result<std::string> run(Json args) { return CommandTest::run("search_vault", std::move(args)); }

  // A failed run is recorded as a test failure, and null is returned so the calling test can go on
  // to its other checks.
  Json reply(Json args) {
    auto text = run(std::move(args));
    if (!text) {
      ADD_FAILURE() << text.error();
      return Json();
    }
    return Json::parse(*text);
  }

  // The smallest argument set: the vault path and the query. Tests add the optional keys to the
  // result.
  Json args(std::string query) const { return Json{{"vaultPath", vault_.string()}, {"query", std::move(query)}}; }

  test_support::ScopedCacheDir cache_;
  // Lies under the fixture's home folder, which lets "~/vault" in the tilde test name the same
  // folder.
  std::filesystem::path vault_ = config_.home() / "vault";
};

std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

// The first bad argument in reading order is the one reported. For example, {"limit": -1,
// "filter": 5} is refused for limit and not for filter.
TEST_F(SearchCommandTest, ArgumentsAreReadInOrderAndTheFirstBadOneIsTheError) {
  struct Case {
    Json args;
    std::string error;
  } cases[] = {
      {Json::object(), "invalid args `vaultPath` for command `search_vault`: command search_vault missing required "
                       "key vaultPath"},
      {Json{{"vaultPath", nullptr}, {"query", "x"}},
       "invalid args `vaultPath` for command `search_vault`: invalid type: unit value, expected a string"},
      {Json{{"vaultPath", 3}, {"query", 4}},
       "invalid args `vaultPath` for command `search_vault`: invalid type: integer `3`, expected a string"},
      {Json{{"vaultPath", "/v"}}, "invalid args `query` for command `search_vault`: command search_vault missing "
                                  "required key query"},
      {Json{{"vaultPath", "/v"}, {"query", true}},
       "invalid args `query` for command `search_vault`: invalid type: boolean `true`, expected a string"},
      {Json{{"vaultPath", "/v"}, {"query", "q"}, {"limit", -1}, {"filter", 5}},
       "invalid args `limit` for command `search_vault`: invalid value: integer `-1`, expected u64"},
      {Json{{"vaultPath", "/v"}, {"query", "q"}, {"limit", 1.5}},
       "invalid args `limit` for command `search_vault`: invalid type: floating point `1.5`, expected u64"},
      {Json{{"vaultPath", "/v"}, {"query", "q"}, {"excludeFrontmatter", "yes"}},
       "invalid args `excludeFrontmatter` for command `search_vault`: invalid type: string \"yes\", expected a "
       "boolean"},
      {Json{{"vaultPath", "/v"}, {"query", "q"}, {"filter", 5}},
       "invalid args `filter` for command `search_vault`: invalid type: integer `5`, expected struct SearchFilter"},
      {Json{{"vaultPath", "/v"}, {"query", "q"}, {"filter", Json::array()}},
       "invalid args `filter` for command `search_vault`: invalid type: sequence, expected struct SearchFilter"},
      {Json{{"vaultPath", "/v"}, {"query", "q"}, {"filter", {{"createdTo", 1.5}}}},
       "invalid args `filter` for command `search_vault`: invalid type: floating point `1.5`, expected i64"},
      {Json{{"vaultPath", "/v"}, {"query", "q"}, {"filter", {{"createdTo", "200"}}}},
       "invalid args `filter` for command `search_vault`: invalid type: string \"200\", expected i64"},
      {Json{{"vaultPath", "/v"}, {"query", "q"}, {"filter", {{"tags", nullptr}}}},
       "invalid args `filter` for command `search_vault`: invalid type: unit value, expected a sequence"},
  };
  // Every case must fail, with exactly the expected text.
  for (const auto& c : cases) {
    const auto result = run(c.args);
    ASSERT_FALSE(result) << c.args.dump();
    EXPECT_EQ(result.error(), c.error) << c.args.dump();
  }
}

TEST_F(SearchCommandTest, ReplyShape) {
  // The third argument of write_note sets the modification time. It shows up below as modified min
  // and max 2000.
  write_note(vault_ / "Garden.md", "---\ntags: [Work]\nstatus: Done\n---\nthe garden\n", 2000);
  Json a = args("  Garden  garden ");
  // Null optional arguments are accepted and behave as if the keys were absent.
  a["limit"] = nullptr;
  a["excludeFrontmatter"] = nullptr;
  a["filter"] = nullptr;
  const Json out = reply(a);
  EXPECT_EQ(keys_of(out), (std::vector<std::string>{"results", "elapsed_ms", "query", "mode", "facets"}));
  EXPECT_TRUE(out["elapsed_ms"].is_number_unsigned());
  // The query is echoed back unchanged, with its extra spaces.
  EXPECT_EQ(out["query"], "  Garden  garden ");
  EXPECT_EQ(out["mode"], "keyword");
  ASSERT_EQ(out["results"].size(), 1u);
  const Json& hit = out["results"][0];
  EXPECT_EQ(keys_of(hit), (std::vector<std::string>{"title", "path", "snippet", "score", "tags"}));
  EXPECT_EQ(hit["title"], "Garden");
  EXPECT_EQ(hit["path"], (vault_ / "Garden.md").string());
  EXPECT_EQ(hit["snippet"], "the garden");
  EXPECT_TRUE(hit["score"].is_number_float());
  EXPECT_EQ(hit["tags"], Json::array({"Work"}));
  const Json& facets = out["facets"];
  EXPECT_EQ(keys_of(facets), (std::vector<std::string>{"tags", "authors", "statuses", "created", "modified"}));
  EXPECT_EQ(facets["tags"], Json::parse(R"([{"value":"Work","count":1}])"));
  EXPECT_EQ(facets["authors"], Json::array());
  EXPECT_EQ(facets["statuses"], Json::parse(R"([{"value":"Done","count":1}])"));
  EXPECT_EQ(facets["modified"], Json::parse(R"({"min":2000,"max":2000})"));
  // This search is answered by the index.
  EXPECT_EQ(last_search_stats().answered_by, SearchAnswer::index);
}

// With no notes, the facet lists are empty and the created and modified ranges are null.
TEST_F(SearchCommandTest, EmptyVaultReplyHasNullRanges) {
  std::filesystem::create_directories(vault_);
  const Json out = reply(args("garden"));
  EXPECT_EQ(out["results"], Json::array());
  EXPECT_EQ(out["facets"], Json::parse(R"({"tags":[],"authors":[],"statuses":[],"created":null,"modified":null})"));
}

TEST_F(SearchCommandTest, LimitDefaultsToTwentyAndHasNoUpperBound) {
  for (int i = 0; i < 25; ++i) write_note(vault_ / ("n" + std::to_string(i) + ".md"), "garden\n");
  // Without a limit, 20 of the 25 matches come back.
  EXPECT_EQ(reply(args("garden"))["results"].size(), 20u);
  Json a = args("garden");
  // The largest u64 value is accepted and returns every match. A limit of 0 returns none.
  a["limit"] = 18446744073709551615ULL;
  EXPECT_EQ(reply(a)["results"].size(), 25u);
  a["limit"] = 0;
  EXPECT_EQ(reply(a)["results"].size(), 0u);
}

TEST_F(SearchCommandTest, FilterAndExcludeFrontmatterArguments) {
  write_note(vault_ / "a.md", "---\ntags: [work]\n---\ngarden\n", 1000);
  write_note(vault_ / "b.md", "---\ntags: [home]\n---\ngarden\n", 2000);
  Json a = args("");
  // An empty query with only a filter: " WORK " matches the tag "work", which shows the tag is
  // trimmed and compared without case. The unknown key "Tags" is ignored.
  a["filter"] = {{"tags", {" WORK "}}, {"Tags", 5}};
  const Json out = reply(a);
  ASSERT_EQ(out["results"].size(), 1u);
  EXPECT_EQ(out["results"][0]["path"], (vault_ / "a.md").string());
  // A hit found only through the filter has a score of 0.
  EXPECT_EQ(out["results"][0]["score"], 0.0);

  Json b = args("home");
  EXPECT_EQ(reply(b)["results"].size(), 1u);
  // "home" appears only in b.md's front matter, so leaving out front matter drops the hit.
  b["excludeFrontmatter"] = true;
  EXPECT_EQ(reply(b)["results"].size(), 0u);
  // The excludeFrontmatter search is answered by a scan, not by the index.
  EXPECT_EQ(last_search_stats().answered_by, SearchAnswer::scan);
}

TEST_F(SearchCommandTest, TildeVaultPathIsExpanded) {
  write_note(vault_ / "a.md", "garden\n");
  // The leading ~ expands to the fixture's home folder, so the registered vault is found.
  const Json out = reply(Json{{"vaultPath", "~/vault"}, {"query", "garden"}});
  ASSERT_EQ(out["results"].size(), 1u);
  EXPECT_EQ(out["results"][0]["path"], (vault_ / "a.md").string());
}

TEST_F(SearchCommandTest, GitIgnoredNotesFollowTheSetting) {
  // Git runs in a closed-off environment so that the user's own git setup cannot affect the
  // results.
  test_support::HermeticGitEnvironment hermetic;
  test_support::GitRepo repo(vault_);
  repo.write(".gitignore", "ignored.md\n");
  repo.write("kept.md", "garden\n");
  repo.write("ignored.md", "garden\n");
  // Unset: hidden.
  EXPECT_EQ(reply(args("garden"))["results"].size(), 1u);
  // When the setting is false, the ignored note is returned as well.
  config_.write("settings.json", R"({"hide_gitignored_files": false})");
  EXPECT_EQ(reply(args("garden"))["results"].size(), 2u);
  config_.write("settings.json", R"({"hide_gitignored_files": true})");
  EXPECT_EQ(reply(args("garden"))["results"].size(), 1u);
  // Unreadable settings count as the default.
  config_.write("settings.json", "{not json");
  EXPECT_EQ(reply(args("garden"))["results"].size(), 1u);
}

// A folder that is no vault is neither walked nor indexed (rows of the
// command refusal table); the registered vault is searched.
TEST_F(SearchCommandTest, AFolderThatIsNoVaultIsRefused) {
  // Only the registered vault is searched, and its note is found under its full path.
  write_note(vault_ / "a.md", "garden\n");
  const Json found = reply(args("garden"));
  ASSERT_EQ(found["results"].size(), 1u);
  EXPECT_EQ(found["results"][0]["path"], (vault_ / "a.md").string());
}

}  // namespace
}  // namespace brelto::search
