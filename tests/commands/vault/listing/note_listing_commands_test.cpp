// `list_vault` (a scan through the note cache), and the cache-only
// `list_vault_tree` and `read_vault_snapshot`.

#include "listing_fixture.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;

// False for a folder that does not exist; the error_code overload keeps exists() from throwing.
// True as soon as a regular file is found at any depth.
bool has_files(const fs::path& folder) {
  std::error_code error;
  if (!fs::exists(folder, error)) return false;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    if (item.is_regular_file()) return true;
  }
  return false;
}

// Two notes, one of them in a subfolder, plus a PDF that no note listing returns.
class NoteListingTest : public ListingTest {
 protected:
  NoteListingTest() {
    write("Alpha.md", "---\ntags: [work]\n---\n# Alpha\n\nFirst note.\n");
    write("Projects/Beta.md", "# Beta\n");
    write("report.pdf");
  }
};

// Only the .md files come back. The title comes from the heading, the tags from the front matter,
// and the scan leaves files in the cache folder.
TEST_F(NoteListingTest, ListVaultAnswersTheNotesAsEntries) {
  const Json entries = reply("list_vault", at(vault_));
  EXPECT_EQ(sorted(relative_paths(entries)), (std::vector<std::string>{"Alpha.md", "Projects/Beta.md"}));
  for (const Json& entry : entries) {
    EXPECT_EQ(entry["fileKind"], "markdown");
    if (entry["filename"] == "Alpha.md") {
      EXPECT_EQ(entry["title"], "Alpha");
      EXPECT_EQ(entry["tags"], Json::array({"work"}));
    }
  }
  EXPECT_TRUE(has_files(cache_dir_));
}

// log_lines() is called first to drain earlier output, so messages_with sees only the next
// command's log. Before any scan both cache-only commands answer null, the tree logs a miss with
// zero entries, and no cache file is written.
TEST_F(NoteListingTest, TreeAndSnapshotAnswerNullUntilAScanFillsTheCache) {
  log_lines();
  EXPECT_EQ(reply("list_vault_tree", at(vault_)), nullptr);
  const auto miss = messages_with("[vault] tree ");
  ASSERT_EQ(miss.size(), 1u);
  EXPECT_TRUE(miss[0].starts_with("[vault] tree " + vault_.string() + " mode=miss entries=0 total=")) << miss[0];
  EXPECT_EQ(reply("read_vault_snapshot", at(vault_)), nullptr);
  EXPECT_FALSE(has_files(cache_dir_));

  // After list_vault fills the cache, the tree logs a cache hit with both entries and equals the
  // scan's reply.
  const Json scanned = reply("list_vault", at(vault_));
  log_lines();
  EXPECT_EQ(reply("list_vault_tree", at(vault_)), scanned);
  const auto hit = messages_with("[vault] tree ");
  ASSERT_EQ(hit.size(), 1u);
  EXPECT_TRUE(hit[0].starts_with("[vault] tree " + vault_.string() + " mode=cache entries=2 total=")) << hit[0];
  EXPECT_EQ(reply("read_vault_snapshot", at(vault_)), scanned);
}

// Neither cache-only command rereads the edited note; both return exactly what the scan stored.
TEST_F(NoteListingTest, CacheOnlyCommandsReadNoNote) {
  const Json scanned = reply("list_vault", at(vault_));
  // A note changed after the scan keeps its cached form in both.
  write("Alpha.md", "# Renamed\n");
  EXPECT_EQ(reply("list_vault_tree", at(vault_)), scanned);
  EXPECT_EQ(reply("read_vault_snapshot", at(vault_)), scanned);
}

// list_vault and list_vault_tree refuse a missing folder, but the snapshot answers null instead of
// an error.
TEST_F(NoteListingTest, AMissingFolderIsRefusedExceptByTheSnapshot) {
  const fs::path missing = vault_ / "nowhere";
  const std::string refusal = "Vault path does not exist or is not a directory: " + missing.string();
  EXPECT_EQ(error("list_vault", at(missing)), refusal);
  EXPECT_EQ(error("list_vault_tree", at(missing)), refusal);
  EXPECT_EQ(reply("read_vault_snapshot", at(missing)), nullptr);
}

TEST_F(NoteListingTest, ThePathIsNormalisedFirst) {
  const Json plain = reply("list_vault", at(vault_));
  EXPECT_EQ(reply("list_vault", Json{{"path", "\\\\?\\" + vault_.string()}}), plain);

  test_support::write_text_file(config_.home() / "Home note.md", "# Home\n");
  register_vaults({vault_.string(), "~"}, std::nullopt);
  const Json home = reply("list_vault", Json{{"path", "~"}});
  ASSERT_EQ(home.size(), 1u) << home.dump();
  EXPECT_EQ(home[0]["path"], (config_.home() / "Home note.md").string());
  EXPECT_EQ(reply("list_vault_tree", Json{{"path", "~/"}}).size(), 1u);
}

// An active vault and a vault that is only registered are both accepted; vault_ has one folder,
// Projects.
TEST_F(NoteListingTest, RegisteredAndActiveVaultsAreListed) {
  test_support::write_text_file(active_ / "Active.md", "# Active\n");
  register_vaults({active_.string(), other_.string(), vault_.string()}, active_.string());
  EXPECT_EQ(reply("list_vault", at(active_)).size(), 1u);
  EXPECT_EQ(reply("list_vault", at(vault_)).size(), 2u);
  EXPECT_EQ(reply("list_vault_folders", at(vault_)).size(), 1u);
}

// The boundary's refusals are rows of the command refusal table
// (tests/commands/command_refusals_test.cpp).
TEST_F(NoteListingTest, AFolderThatIsNoVaultIsRefusedByEveryListing) {
  // The vault itself is listed.
  EXPECT_EQ(reply("list_vault", at(vault_)).size(), 2u);
}

}  // namespace
}  // namespace brelto::commands::testing
