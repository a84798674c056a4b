// Renaming a linked note through the real executable: the reply, the links
// rewritten on disk, and the next listing and search showing the note under
// its new path at once, with no watcher running to tell them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/host_session.hpp"

namespace brelto::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::HostSession;
using test_support::Json;
using test_support::read_text_file;
using test_support::Sandbox;
using test_support::write_text_file;
using test_support::write_vault_list;

// The vault holds one target note, five notes linking to it and one note whose link only looks
// similar.
class RenamesE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // "quuxbean" appears only in the target, so a search for it identifies that note by its path.
    write_text_file(vault_ / "Garden Plan.md", "# Garden Plan\n\nTomatoes beside the quuxbean rows.\n");
    // Each linking note carries both a plain link and a link with display text, "the beds".
    for (int i = 1; i <= 5; ++i) write_text_file(linker(i), link_text("Garden Plan", i));
    // [[Garden]] names a different note than "Garden Plan", so the rename must leave this file
    // untouched.
    write_text_file(vault_ / "unrelated.md", "# Unrelated\n\n[[Garden]] is another note.\n");
    write_vault_list(sandbox_, vault_);
    // With a cache folder in place both caches are kept from the first use.
    fs::create_directories(cache_);
  }

  // Odd numbers land in the vault root and even ones in journal/. For example, 1 gives
  // vault/day-1.md and 2 gives vault/journal/day-2.md.
  fs::path linker(int i) const { return vault_ / (i % 2 == 0 ? "journal" : "") / ("day-" + std::to_string(i) + ".md"); }
  static std::string link_text(const std::string& target, int i) {
    return "# Day " + std::to_string(i) + "\n\nWorked on [[" + target + "]] and [[" + target + "|the beds]].\n";
  }

  // Returns the path of every entry from list_vault. On an error reply it records a failure and
  // returns an empty list.
  std::vector<std::string> listed_paths(HostSession& host) {
    Json listed = host.call("list_vault", Json{{"path", vault_.string()}});
    std::vector<std::string> paths;
    EXPECT_TRUE(listed.contains("ok")) << listed.dump();
    if (!listed.contains("ok")) return paths;
    for (const Json& entry : listed["ok"]) paths.push_back(entry["path"].get<std::string>());
    return paths;
  }
  // Returns the hit paths as a Json array. If the reply is not ok, it returns the reply itself, so
  // a failed comparison shows the error.
  Json search_hits(HostSession& host, const std::string& query) {
    Json found = host.call("search_vault", Json{{"vaultPath", vault_.string()}, {"query", query}, {"limit", 10}});
    if (!found.contains("ok")) return found;
    Json paths = Json::array();
    for (const Json& result : found["ok"]["results"]) paths.push_back(result["path"]);
    return paths;
  }
  static bool contains(const std::vector<std::string>& paths, const fs::path& path) {
    return std::find(paths.begin(), paths.end(), path.string()) != paths.end();
  }

  Sandbox sandbox_;
  fs::path vault_ = sandbox_.root() / "vault";
  fs::path cache_ = sandbox_.root() / "cache";
  // This is passed to each host session so both caches live in the folder created in SetUp.
  std::vector<std::pair<std::string, std::string>> env_{{"brelto_cache_dir", cache_.string()}};
};

TEST_F(RenamesE2E, ARenamedNoteIsListedFoundAndLinkedUnderItsNewPath) {
  HostSession host(sandbox_, env_);
  const fs::path old_path = vault_ / "Garden Plan.md";
  const fs::path new_path = vault_ / "vegetable_beds.md";
  // Both caches know the note under its old path first.
  ASSERT_TRUE(contains(listed_paths(host), old_path));
  ASSERT_EQ(search_hits(host, "quuxbean"), Json::array({old_path.string()}));

  Json renamed = host.call("rename_note", Json{{"args", {{"vaultPath", vault_.string()},
                                                         {"oldPath", "Garden Plan.md"},
                                                         {"newTitle", "Vegetable Beds"},
                                                         {"oldTitle", "Garden Plan"}}}});
  // The new file name comes from the new title ("Vegetable Beds" becomes vegetable_beds.md).
  // updated_files is 5, one per linking note.
  EXPECT_EQ(renamed["ok"], (Json{{"new_path", new_path.string()}, {"updated_files", 5}, {"failed_updates", 0}}))
      << renamed.dump();

  EXPECT_FALSE(fs::exists(old_path));
  // The note gains front matter holding the new title, while its body, H1 included, keeps its old
  // text.
  EXPECT_EQ(read_text_file(new_path),
            "---\n_title: Vegetable Beds\n---\n# Garden Plan\n\nTomatoes beside the quuxbean rows.\n");
  // Both links in every linking note now point at the new stem, and the display text is kept.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(read_text_file(linker(i)), link_text("vegetable_beds", i)) << i;
  EXPECT_EQ(read_text_file(vault_ / "unrelated.md"), "# Unrelated\n\n[[Garden]] is another note.\n");
  // No rename transaction folder is left in the vault afterwards.
  EXPECT_FALSE(fs::exists(vault_ / ".brelto-rename-txn"));

  const auto listed = listed_paths(host);
  EXPECT_TRUE(contains(listed, new_path));
  EXPECT_FALSE(contains(listed, old_path));
  // 7 is the number of notes written in SetUp, so nothing was dropped or listed twice.
  EXPECT_EQ(listed.size(), 7u);
  EXPECT_EQ(search_hits(host, "quuxbean"), Json::array({new_path.string()}));

  // Moved into a folder, and back out under its file name.
  Json moved = host.call("move_note_to_folder", Json{{"args", {{"vaultPath", vault_.string()},
                                                               {"oldPath", new_path.string()},
                                                               {"folderPath", "journal"}}}});
  // Moving into journal keeps the file name and again updates all five linking notes.
  EXPECT_EQ(moved["ok"]["new_path"], (vault_ / "journal" / "vegetable_beds.md").string()) << moved.dump();
  EXPECT_EQ(moved["ok"]["updated_files"], 5);
  // Linking notes write the link vault-relative, even day-2.md, which sits in journal itself.
  EXPECT_EQ(read_text_file(linker(2)), link_text("journal/vegetable_beds", 2));
  EXPECT_EQ(search_hits(host, "quuxbean"), Json::array({(vault_ / "journal" / "vegetable_beds.md").string()}));
  EXPECT_TRUE(contains(listed_paths(host), vault_ / "journal" / "vegetable_beds.md"));
  host.send(Json{{"quit", true}});
  EXPECT_EQ(host.wait_exit(), 0);
}

}  // namespace
}  // namespace brelto::e2e
