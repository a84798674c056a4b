// store_cached_doc and fetch_cached_doc through the command registry: the
// vault and document checks, the replies, and the argument errors.

#include "commands/doc_cache/doc_cache_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/command_fixture.hpp"
#include "doc_cache/doc_cache_file.hpp"
#include "json/record.hpp"
#include "support/scoped_cache_dir.hpp"

namespace brelto::commands {
namespace {

namespace fs = std::filesystem;
using Json = json::Value;
using test_support::write_text_file;

// `vault` (active) and `other` registered; a cache root of the test's own.
class DocCacheCommandTest : public testing::CommandTest {
 protected:
  // a.md is a document inside the active vault, and c.md lies under outside_, which is not
  // registered as a vault; the outside file is what the no-vaultPath test probes.
  void SetUp() override {
    write_text_file(vault_ / "notes" / "a.md", "a");
    write_text_file(outside_ / "c.md", "c");
    register_vaults({vault_.string(), other_.string()}, vault_.string());
  }

  // The names in the cache root, sorted.
  std::vector<std::string> cache_names() const {
    std::vector<std::string> names;
    // The error_code overload turns a cache root that was never created into an empty listing
    // instead of an exception, so tests can assert that nothing was written.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(cache_dir_, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Builds a complete, valid argument object for store_cached_doc; each test then overrides or
  // erases one field to probe a single check.
  Json store_args(Json path, std::string json_text = R"({"ok":true})") const {
    return {{"path", std::move(path)}, {"vaultPath", vault_.string()}, {"document", "doc"},
            {"schemaKey", "schema"},   {"parserVersion", 2},           {"json", std::move(json_text)}};
  }
  // Same stamp as store_args (document, schemaKey, parserVersion 2) but without `json`, so a fetch
  // after store_args is an exact hit.
  Json fetch_args(Json path) const {
    return {{"path", std::move(path)}, {"vaultPath", vault_.string()}, {"document", "doc"},
            {"schemaKey", "schema"}, {"parserVersion", 2}};
  }

  fs::path vault_ = tmp_ / "vault";
};

// A relative path, the absolute path and a path with `..` all reach the same entry, because
// entries are keyed by the canonical document path.
TEST_F(DocCacheCommandTest, AStoredTextIsFetchedUnderEitherSpellingOfTheDocument) {
  // Not JSON at all: stored and returned unchanged.
  const std::string text = "not json {";
  ASSERT_EQ(run("store_cached_doc", store_args("notes/a.md", text)), Result<std::string>("true"));
  // The stored text comes back as a JSON string literal, not parsed, so the expected reply is the
  // text encoded with write_compact.
  const std::string reply = json::write_compact(text);
  EXPECT_EQ(run("fetch_cached_doc", fetch_args("notes/a.md")), Result<std::string>(reply));
  EXPECT_EQ(run("fetch_cached_doc", fetch_args((vault_ / "notes" / "a.md").string())), Result<std::string>(reply));
  EXPECT_EQ(run("fetch_cached_doc", fetch_args("notes/../notes/a.md")), Result<std::string>(reply));
  // Other stamps: null.
  Json other_stamp = fetch_args("notes/a.md");
  // Only parserVersion differs from the stored stamp (3 against 2); a stamp mismatch is a miss
  // that replies null, not an error.
  other_stamp["parserVersion"] = 3;
  EXPECT_EQ(run("fetch_cached_doc", other_stamp), Result<std::string>("null"));
  // One entry, keyed by the canonical path, in the file named from the
  // vaultPath text.
  const doc_cache::DocCacheFile disk =
      doc_cache::read_doc_cache(vault_, doc_cache::doc_cache_path(vault_));
  // Exactly one entry shows the three fetches created nothing and the different spellings did not
  // make separate keys.
  ASSERT_EQ(disk.entries.size(), 1u);
  EXPECT_EQ(disk.entries.begin()->first, fs::canonical(vault_ / "notes" / "a.md").string());
}

TEST_F(DocCacheCommandTest, WithoutAVaultPathNothingIsLookedAt) {
  // Covers both an absent vaultPath and an explicit null, each with a missing file and an existing
  // file outside every vault; even the missing file gets false or null rather than "File does not
  // exist".
  for (const bool null_given : {false, true}) {
    for (const std::string& path : {std::string("missing.md"), (outside_ / "c.md").string()}) {
      Json store = store_args(path);
      Json fetch = fetch_args(path);
      store.erase("vaultPath");
      fetch.erase("vaultPath");
      if (null_given) {
        store["vaultPath"] = nullptr;
        fetch["vaultPath"] = nullptr;
      }
      EXPECT_EQ(run("store_cached_doc", store), Result<std::string>("false"));
      EXPECT_EQ(run("fetch_cached_doc", fetch), Result<std::string>("null"));
    }
  }
  // No cache file may appear, so neither command touched the cache root on these paths.
  EXPECT_TRUE(cache_names().empty());
}

TEST_F(DocCacheCommandTest, AStoreForADeletedDocumentFailsThoughItsEntryRemains) {
  ASSERT_EQ(run("store_cached_doc", store_args("notes/a.md")), Result<std::string>("true"));
  fs::remove(vault_ / "notes" / "a.md");
  // Both commands check that the document exists before using the cache, so a deleted file is an
  // error even though a matching entry was stored.
  EXPECT_EQ(run("fetch_cached_doc", fetch_args("notes/a.md")), Result<std::string>(fail("File does not exist")));
  EXPECT_EQ(run("store_cached_doc", store_args("notes/a.md")), Result<std::string>(fail("File does not exist")));
}

TEST_F(DocCacheCommandTest, EachVaultPathTextHasItsOwnCache) {
  ASSERT_EQ(run("store_cached_doc", store_args("notes/a.md")), Result<std::string>("true"));
  // A trailing slash and a whitespace-only string are each taken as a distinct vaultPath text:
  // each misses before its own store, then hits its own value.
  for (const std::string& spelling : {vault_.string() + "/", std::string("  ")}) {
    Json fetch = fetch_args("notes/a.md");
    fetch["vaultPath"] = spelling;
    EXPECT_EQ(run("fetch_cached_doc", fetch), Result<std::string>("null")) << spelling;
    Json store = store_args("notes/a.md", "[\"" + spelling + "\"]");
    store["vaultPath"] = spelling;
    EXPECT_EQ(run("store_cached_doc", store), Result<std::string>("true")) << spelling;
    EXPECT_EQ(run("fetch_cached_doc", fetch), Result<std::string>(json::write_compact("[\"" + spelling + "\"]")));
  }
  // Three files: the one from the first store plus one for each extra spelling.
  EXPECT_EQ(cache_names().size(), 3u);
  // A registered vault that is not active works too.
  write_text_file(other_ / "b.md", "b");
  Json store = store_args("b.md");
  // other_ is registered but not active, and storing into it still succeeds.
  store["vaultPath"] = other_.string();
  EXPECT_EQ(run("store_cached_doc", store), Result<std::string>("true"));
}

TEST_F(DocCacheCommandTest, ATooLargeEntryIsNotStored) {
  // Adding the 3 bytes of the document name brings the entry to MAX_DOC_ENTRY_BYTES + 1, one byte
  // over. The rejection is a plain false rather than an error, and nothing is left to fetch.
  Json store = store_args("notes/a.md", std::string(doc_cache::MAX_DOC_ENTRY_BYTES - 2, 'x'));  // "doc" is 3
  EXPECT_EQ(run("store_cached_doc", store), Result<std::string>("false"));
  EXPECT_EQ(run("fetch_cached_doc", fetch_args("notes/a.md")), Result<std::string>("null"));
}

TEST_F(DocCacheCommandTest, AWriteFailureIsTheReply) {
  write_text_file(tmp_ / "plain", "x");
  // The cache root is placed under a regular file, so creating its directory fails. The
  // filesystem's message is passed through as the store's error reply.
  test_support::ScopedCacheDir below_file(tmp_ / "plain" / "cache");
  EXPECT_EQ(run("store_cached_doc", store_args("notes/a.md")),
            Result<std::string>(fail("Failed to create " + (tmp_ / "plain" / "cache").string() + ": Not a directory")));
}

TEST_F(DocCacheCommandTest, ArgumentsOfTheWrongShapeAreTheFrameworksError) {
  struct Case {
    std::string key;
    // A discarded value marks the key to be erased rather than set; 4294967296 is 2^32, one past
    // the 32-bit unsigned range.
    Json value;  // discarded: left out
  };
  const std::vector<Case> cases = {
      {"path", Json(Json::value_t::discarded)},
      {"path", 5},
      {"vaultPath", 1},
      {"document", Json(Json::value_t::discarded)},
      {"schemaKey", nullptr},
      {"parserVersion", -1},
      {"parserVersion", 1.5},
      {"parserVersion", 4294967296LL},
      {"parserVersion", "1"},
      {"json", Json(Json::value_t::discarded)},
      {"json", Json::object()},
  };
  for (const auto& c : cases) {
    for (const std::string command : {"store_cached_doc", "fetch_cached_doc"}) {
      // Only store_cached_doc takes `json`, so its cases are skipped for a fetch.
      if (c.key == "json" && command == "fetch_cached_doc") continue;
      Json args = command == "store_cached_doc" ? store_args("notes/a.md") : fetch_args("notes/a.md");
      if (c.value.is_discarded()) {
        args.erase(c.key);
      } else {
        args[c.key] = c.value;
      }
      auto reply = run(command, args);
      // Every malformed argument must fail, and the error must name both the key and the command
      // in the framework's prefix format.
      ASSERT_FALSE(reply) << command << " " << args.dump();
      EXPECT_TRUE(reply.error().starts_with("invalid args `" + c.key + "` for command `" + command + "`: "))
          << reply.error();
    }
  }
  // `json` is not read by a fetch.
  Json fetch = fetch_args("notes/a.md");
  // An extra `json` of the wrong type is ignored by a fetch, which replies null because nothing
  // was stored.
  fetch["json"] = 5;
  EXPECT_EQ(run("fetch_cached_doc", fetch), Result<std::string>("null"));
}

}  // namespace
}  // namespace brelto::commands
