// The vault watcher through the real executable: a note written by another
// program reaches the page as "vault-changed", the app's own save is named
// in `selfPaths` too, and the caches the watcher marked show the outside
// change to the next listing and search, even one that kept the note's
// size and time.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/host_session.hpp"

namespace brelto::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::HostSession;
using test_support::Json;
using test_support::Sandbox;
using test_support::write_text_file;
using test_support::write_vault_list;

bool names(const Json& list, const std::string& path) { return std::find(list.begin(), list.end(), path) != list.end(); }

class VaultWatcherE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    write_text_file(note, "# Alpha\n\nA plain note.\n");
    fs::last_write_time(note, fs::last_write_time(note) - std::chrono::hours(1));
    write_vault_list(sandbox, vault);
  }

  // The payload of the first "vault-changed" that `wanted` accepts; every
  // line before it is passed over.
  Json wait_for_change(HostSession& host, const std::function<bool(const Json&)>& wanted) {
    auto accepted = [&](const Json& line) {
      return line.value("event", "") == "vault-changed" && line.value("target", "") == "*" && wanted(line["payload"]);
    };
    for (const Json& line : host.take_other_lines()) {
      if (accepted(line)) return line["payload"];
    }
    for (;;) {
      Json line = host.next();
      if (line.is_null() || line.empty()) return Json();
      if (accepted(line)) return line["payload"];
    }
  }

  Json title_in_listing(HostSession& host) {
    Json listed = host.call("list_vault", Json{{"path", vault.string()}});
    if (!listed.contains("ok")) return listed;
    for (const Json& entry : listed["ok"]) {
      if (entry.value("path", "") == note.string()) return entry["title"];
    }
    return Json();
  }

  Json search_hits(HostSession& host, const std::string& query) {
    Json found = host.call("search_vault", Json{{"vaultPath", vault.string()}, {"query", query}, {"filter", nullptr}});
    if (!found.contains("ok")) return found;
    Json paths = Json::array();
    for (const Json& result : found["ok"]["results"]) paths.push_back(result["path"]);
    return paths;
  }

  Sandbox sandbox;
  fs::path vault = sandbox.root() / "vault";
  fs::path note = vault / "alpha.md";
  fs::path cache = sandbox.root() / "cache";
  std::vector<std::pair<std::string, std::string>> env{{"brelto_cache_dir", cache.string()}};
};

TEST_F(VaultWatcherE2E, ChangesReachThePageAndTheCachesSeeThem) {
  fs::create_directories(cache);
  HostSession host(sandbox, env);
  ASSERT_EQ(title_in_listing(host), "Alpha");
  ASSERT_EQ(search_hits(host, "wombat"), Json::array());

  Json started = host.call("start_vault_watcher", Json{{"path", vault.string()}});
  ASSERT_EQ(started, (Json{{"id", started["id"]}, {"ok", nullptr}}));

  // Another program rewrites the note with the same size and puts its time
  // back: only the watcher's marks tell the caches.
  const auto time = fs::last_write_time(note);
  { std::ofstream(note, std::ios::binary | std::ios::trunc) << "# Alpha\n\nA wombat note\n"; }
  fs::last_write_time(note, time);
  ASSERT_EQ(fs::file_size(note), std::string("# Alpha\n\nA plain note.\n").size());
  Json outside = wait_for_change(host, [&](const Json& payload) { return names(payload["paths"], note.string()); });
  ASSERT_FALSE(outside.is_null());
  EXPECT_EQ(outside["vaultPath"], vault.string());
  EXPECT_EQ(outside["selfPaths"], Json::array());
  std::vector<std::string> keys;
  for (const auto& [key, value] : outside.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"vaultPath", "paths", "selfPaths"}));

  // The last notification of that write is in once a new file's is.
  write_text_file(vault / "marker.md", "# Marker\n");
  ASSERT_FALSE(wait_for_change(host, [&](const Json& payload) {
                 return names(payload["paths"], (vault / "marker.md").string());
               }).is_null());
  EXPECT_EQ(search_hits(host, "wombat"), Json::array({note.string()}));

  { std::ofstream(note, std::ios::binary | std::ios::trunc) << "# Alpho\n\nA wombat note\n"; }
  fs::last_write_time(note, time);
  write_text_file(vault / "marker2.md", "# Marker\n");
  ASSERT_FALSE(wait_for_change(host, [&](const Json& payload) {
                 return names(payload["paths"], (vault / "marker2.md").string());
               }).is_null());
  EXPECT_EQ(title_in_listing(host), "Alpho");

  // The app's own save: in both lists.
  Json saved = host.call("save_note_content", Json{{"path", "beta.md"}, {"content", "# Beta\n"}});
  ASSERT_TRUE(saved.contains("ok")) << saved.dump();
  const std::string beta = (vault / "beta.md").string();
  Json own = wait_for_change(host, [&](const Json& payload) { return names(payload["paths"], beta); });
  ASSERT_FALSE(own.is_null());
  EXPECT_TRUE(names(own["selfPaths"], beta)) << own.dump();

  Json stopped = host.call("stop_vault_watcher");
  EXPECT_EQ(stopped, (Json{{"id", stopped["id"]}, {"ok", nullptr}}));
  host.send(Json{{"quit", true}});
}

TEST_F(VaultWatcherE2E, AFolderThatIsNoVaultIsNotWatched) {
  HostSession host(sandbox, env);
  const fs::path elsewhere = sandbox.root() / "elsewhere";
  fs::create_directories(elsewhere);
  Json refused = host.call("start_vault_watcher", Json{{"path", elsewhere.string()}});
  EXPECT_EQ(refused, (Json{{"id", refused["id"]}, {"error", "Vault path must match the active vault"}}));
  Json missing = host.call("start_vault_watcher", Json{{"path", ""}});
  EXPECT_EQ(missing, (Json{{"id", missing["id"]}, {"error", "Vault path is required"}}));
  host.send(Json{{"quit", true}});
}

}  // namespace
}  // namespace brelto::e2e
