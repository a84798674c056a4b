// Listing and searching a generated vault through the real executable:
// reload_vault fills the note cache, search_vault answers from the index,
// and an edited note comes back changed from the next reload.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "gen_vault/generator.hpp"
#include "support/host_session.hpp"

namespace brelto::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::HostSession;
using test_support::Json;
using test_support::Sandbox;
using test_support::register_vault;
using test_support::write_text_file;
using test_support::write_vault_list;

// Linear scan by exact path string; the returned pointer points into entries and is only valid
// while that Json lives.
const Json* entry_with_path(const Json& entries, const std::string& path) {
  for (const Json& entry : entries) {
    if (entry.value("path", "") == path) return &entry;
  }
  return nullptr;
}

// Files of kind markdown outside dot folders: what the scan lists.
std::size_t markdown_files_below(const fs::path& folder) {
  std::size_t count = 0;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    // Dot names are skipped, and disable_recursion_pending keeps the iterator out of dot folders
    // entirely.
    if (name.starts_with(".")) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    std::string extension = it->path().extension().string();
    // Lower-casing byte by byte makes ".MD" or ".Markdown" count; the unsigned char cast keeps
    // std::tolower defined for bytes above 127.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (it->is_regular_file() && (extension == ".md" || extension == ".markdown")) ++count;
  }
  return count;
}

class VaultSearchE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // Seed 7 makes the generated vault the same on every run.
    gen_vault::GenerateOptions options;
    options.out = vault;
    options.seed = 7;
    ASSERT_TRUE(gen_vault::generate_vault(options));
    // create_directories does nothing if the generator already made Planning.
    fs::create_directories(vault / "Planning");
    // The heading gives the title, and "quuxtrip" is a word found in no other note.
    write_note("# Zanzibar voyage\n\nPacking list for the quuxtrip: compass, rope.\n");
    // Registered, not active: only a registered vault is reloaded and searched.
    write_vault_list(sandbox, vault, /*active=*/false);
  }

  void write_note(const std::string& body) {
    // trunc makes a rewrite replace the whole file; every version gets the same frontmatter tag
    // "travel".
    std::ofstream(note, std::ios::binary | std::ios::trunc) << "---\ntags: [travel]\n---\n" << body;
  }

  Sandbox sandbox;
  fs::path vault = sandbox.root() / "vault";
  fs::path note = vault / "Planning" / "voyage.md";
  std::vector<std::pair<std::string, std::string>> env{{"brelto_cache_dir", (sandbox.root() / "cache").string()}};
};

TEST_F(VaultSearchE2E, ReloadThenSearchFindsTheNoteAndAReloadSeesItsEdit) {
  HostSession host(sandbox, env);

  // No register_vault here: the vault list written in SetUp is enough for reload_vault.
  Json reloaded = host.call("reload_vault", Json{{"path", vault.string()}});
  ASSERT_TRUE(reloaded.contains("ok")) << reloaded.dump();
  // One entry per markdown file outside dot folders, as markdown_files_below counts them.
  EXPECT_EQ(reloaded["ok"].size(), markdown_files_below(vault));
  const Json* entry = entry_with_path(reloaded["ok"], note.string());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ((*entry)["title"], "Zanzibar voyage");

  // The vault's files may now be served through the asset scheme.
  Json scope = host.query(Json{{"query", "host"}})["ok"]["asset_scope"];
  // Compared with the canonical form of the vault path, the form expected in the scope.
  EXPECT_NE(std::find(scope.begin(), scope.end(), fs::canonical(vault).string()), scope.end()) << scope.dump();

  // The query is mixed case while the note has "quuxtrip" in lower case, so a single hit shows the
  // match ignores case.
  Json found = host.call("search_vault", Json{{"vaultPath", vault.string()},
                                              {"query", "Zanzibar QUUXTRIP"},
                                              {"limit", 5},
                                              {"excludeFrontmatter", false},
                                              {"filter", nullptr}});
  ASSERT_TRUE(found.contains("ok")) << found.dump();
  const Json& response = found["ok"];
  EXPECT_EQ(response["query"], "Zanzibar QUUXTRIP");
  EXPECT_EQ(response["mode"], "keyword");
  ASSERT_EQ(response["results"].size(), 1u) << response.dump();
  EXPECT_EQ(response["results"][0]["path"], note.string());
  EXPECT_EQ(response["results"][0]["title"], "Zanzibar voyage");
  // Tags come from the note's frontmatter.
  EXPECT_EQ(response["results"][0]["tags"], Json::array({"travel"}));

  // The new heading must reach the next reload's entry, so the title comes from the new content.
  write_note("# Zanzibar return\n\nUnpacking after the quuxtrip, a longer text than before.\n");
  Json again = host.call("reload_vault", Json{{"path", vault.string()}});
  ASSERT_TRUE(again.contains("ok")) << again.dump();
  entry = entry_with_path(again["ok"], note.string());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ((*entry)["title"], "Zanzibar return");
}

TEST_F(VaultSearchE2E, ReloadOfAMissingFolderFailsWithoutTouchingTheScope) {
  HostSession host(sandbox, env);
  const std::string missing = (sandbox.root() / "nowhere").string();
  Json reply = host.call("reload_vault", Json{{"path", missing}});
  ASSERT_TRUE(reply.contains("error")) << reply.dump();
  // rfind(..., 0) == 0 is a starts-with test; the text after the colon is not checked.
  EXPECT_EQ(reply["error"].get<std::string>().rfind("Failed to resolve asset scope for " + missing + ": ", 0), 0u)
      << reply.dump();
  // The failed reload added nothing to the scope.
  EXPECT_TRUE(host.query(Json{{"query", "host"}})["ok"]["asset_scope"].empty());
}

// A folder that is no vault is refused (a row of
// VaultBoundaryE2E.EveryBoundaryRefusalChangesNothing).
TEST_F(VaultSearchE2E, OnlyTheActiveVaultIsAllowedForTheWindow) {
  HostSession host(sandbox, env);
  register_vault(host, vault);

  Json allowed = host.call("sync_vault_asset_scope_for_window", Json{{"vaultPath", vault.string()}});
  // Success is an "ok" of null; the id is copied from the reply.
  EXPECT_EQ(allowed, (Json{{"id", allowed["id"]}, {"ok", nullptr}}));
  Json scope = host.query(Json{{"query", "host"}})["ok"]["asset_scope"];
  EXPECT_NE(std::find(scope.begin(), scope.end(), fs::canonical(vault).string()), scope.end()) << scope.dump();
}

// A small registered vault whose notes only the app itself changes: each
// search must answer from what the app wrote a moment before.
class SearchFreshnessE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // frog.md is the only note at start; write_vault_list is called without the active flag used
    // elsewhere.
    write_text_file(vault / "notes" / "frog.md", "# Frog\n\nNothing wet here.\n");
    write_vault_list(sandbox, vault);
  }

  // The paths of the hits, in answer order.
  static Json hit_paths(const Json& reply) {
    Json paths = Json::array();
    // On an error the whole reply is returned, so a mismatch shows the error in the failure
    // output.
    if (!reply.contains("ok")) return reply;
    for (const Json& result : reply["ok"]["results"]) paths.push_back(result["path"]);
    return paths;
  }
  Json search(HostSession& host, const std::string& query, const Json& filter = nullptr) {
    // A null filter means no filter.
    return hit_paths(host.call("search_vault", Json{{"vaultPath", vault.string()}, {"query", query}, {"filter", filter}}));
  }
  std::string at(const std::string& relative) const { return (vault / relative).string(); }

  Sandbox sandbox;
  fs::path vault = sandbox.root() / "vault";
  fs::path cache = sandbox.root() / "cache";
  std::vector<std::pair<std::string, std::string>> env{{"brelto_cache_dir", cache.string()}};
};

TEST_F(SearchFreshnessE2E, EverySearchSeesTheAppsOwnWritesOfThisSession) {
  // With a cache folder in place the index is kept from the first search on.
  fs::create_directories(cache);
  HostSession host(sandbox, env);
  const Json done = {{"statuses", {"Done"}}};
  // Both searches run before any write, so the index exists ahead of the changes below.
  ASSERT_EQ(search(host, "pond"), Json::array());
  // frog.md has no status yet, so the Done filter hides it.
  ASSERT_EQ(search(host, "frog", done), Json::array());

  struct Step {
    std::string command;
    Json args;
    std::string query;
    Json filter;
    Json hits;
  };
  // Each step builds on the ones before: after notes is renamed to water, frog.md moves with it,
  // so later steps name water/frog.md; paths are given both relative and absolute.
  const std::vector<Step> steps = {
      {"save_note_content", {{"path", "notes/lily.md"}, {"content", "# Lily\n\nA pad on the pond.\n"}}, "pond",
       nullptr, {at("notes/lily.md")}},
      {"update_frontmatter", {{"path", "notes/frog.md"}, {"key", "status"}, {"value", "Done"}}, "frog", done,
       {at("notes/frog.md")}},
      {"delete_frontmatter_property", {{"path", at("notes/frog.md")}, {"key", "status"}}, "frog", done, Json::array()},
      {"create_note_content", {{"path", "reed.md"}, {"content", "# Reed\n\nReeds by the pond.\n"}}, "pond",
       nullptr, {at("notes/lily.md"), at("reed.md")}},
      {"rename_vault_folder", {{"vaultPath", vault.string()}, {"folderPath", "notes"}, {"newName", "water"}}, "lily",
       nullptr, {at("water/lily.md")}},
      {"batch_archive_notes", {{"paths", {"water/frog.md"}}}, "_archived", nullptr, {at("water/frog.md")}},
      {"delete_note", {{"path", "reed.md"}}, "reed", nullptr, Json::array()},
      {"batch_delete_notes", {{"paths", {"water/lily.md"}}, {"vaultPath", vault.string()}}, "pond", nullptr,
       Json::array()},
      {"delete_vault_folder", {{"vaultPath", vault.string()}, {"folderPath", "water"}}, "frog", nullptr,
       Json::array()},
  };
  for (const Step& step : steps) {
    Json reply = host.call(step.command, step.args);
    ASSERT_TRUE(reply.contains("ok")) << step.command << " " << reply.dump();
    Json hits = search(host, step.query, step.filter);
    // Order aside: the scores are not what is checked here.
    std::sort(hits.begin(), hits.end());
    EXPECT_EQ(hits, step.hits) << "after " << step.command << " " << step.args.dump();
  }
  host.send(Json{{"quit", true}});
  EXPECT_EQ(host.wait_exit(), 0);
}

TEST_F(SearchFreshnessE2E, ASearchBeforeAnyListingKeepsItsIndexForTheNextProcess) {
  // This time the cache folder is absent at start.
  ASSERT_FALSE(fs::exists(cache));
  {
    // The inner scope ends this session before the cache folder is examined.
    HostSession host(sandbox, env);
    ASSERT_EQ(search(host, "zebra"), Json::array());
  }
  std::vector<fs::path> indexes;
  if (fs::is_directory(cache)) {
    for (const auto& entry : fs::directory_iterator(cache)) {
      // Exactly one search index file is expected, named with the "-search.idx" ending.
      if (entry.path().filename().string().ends_with("-search.idx")) indexes.push_back(entry.path());
    }
  }
  ASSERT_EQ(indexes.size(), 1u);
  // The write time shows whether the next process rewrites the index.
  const auto written = fs::last_write_time(indexes[0]);

  // Nothing changed since: the next process answers from the file and has
  // nothing to write back.
  HostSession host(sandbox, env);
  EXPECT_EQ(search(host, "frog"), Json::array({at("notes/frog.md")}));
  // An unchanged write time means the second process read the index without writing it again.
  EXPECT_EQ(fs::last_write_time(indexes[0]), written);
}

}  // namespace
}  // namespace brelto::e2e
