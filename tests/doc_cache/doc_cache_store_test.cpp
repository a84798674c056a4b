// Lookups and stores through the process-wide table: stamps, last hits,
// the size limits and eviction, the file writes and their failures, and
// concurrent stores into one file.

#include "doc_cache/doc_cache_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "doc_cache/doc_cache_file.hpp"
#include "doc_cache_fixture.hpp"

namespace brelto::doc_cache {
namespace {

namespace fs = std::filesystem;
using testing::DocCacheTest;
using test_support::read_text_file;
using test_support::write_text_file;

constexpr std::uint64_t kMiB = 1024 * 1024;

// All helpers use vault_, so a test that changes vault_ works on another cache file from then on.
class DocCacheStoreTest : public DocCacheTest {
 protected:
  fs::path file() const { return doc_cache_path(vault_); }
  // What is on disk now.
  DocCacheFile on_disk() const { return read_doc_cache(vault_, file()); }
  // A file the table has not loaded yet.
  void preload(const DocCacheFile& record) const { write_text_file(file(), doc_cache_file_text(record)); }

  // Returns an error when serializing or writing fails, false when the entry is over the size
  // limit, and true once stored; the wrapper reorders its arguments to store_cached_doc_entry's
  // order of key, document, schema, version, json.
  Result<bool> store(const std::string& key, const std::string& document, const std::string& json,
                     std::uint32_t version = 1, const std::string& schema = "s") {
    return store_cached_doc_entry(vault_, key, document, schema, version, json);
  }
  // Returns the stored json only when document, schema and version all match the entry under key.
  std::optional<std::string> lookup(const std::string& key, const std::string& document, std::uint32_t version = 1,
                                    const std::string& schema = "s") {
    return lookup_cached_doc(vault_, key, document, schema, version);
  }

  fs::path vault_ = "/vaults/one";
};

TEST_F(DocCacheStoreTest, AStoredTextComesBackOnlyWithTheSameStamps) {
  ASSERT_EQ(store("/vaults/one/a.md", "doc-1", R"({"blocks":[]})", 3, "schema-a"), true);
  EXPECT_EQ(lookup("/vaults/one/a.md", "doc-1", 3, "schema-a"), R"({"blocks":[]})");
  EXPECT_EQ(lookup("/vaults/one/a.md", "doc-2", 3, "schema-a"), std::nullopt);
  EXPECT_EQ(lookup("/vaults/one/a.md", "doc-1", 4, "schema-a"), std::nullopt);
  EXPECT_EQ(lookup("/vaults/one/a.md", "doc-1", 3, "schema-b"), std::nullopt);
  // Keys are compared exactly, so A.md misses.
  EXPECT_EQ(lookup("/vaults/one/A.md", "doc-1", 3, "schema-a"), std::nullopt);
  // Another vault path text is another cache.
  EXPECT_EQ(lookup_cached_doc("/vaults/one/", "/vaults/one/a.md", "doc-1", "schema-a", 3), std::nullopt);
  // A store replaces the entry whatever its stamps were.
  ASSERT_EQ(store("/vaults/one/a.md", "doc-2", "[2]", 3, "schema-a"), true);
  EXPECT_EQ(lookup("/vaults/one/a.md", "doc-1", 3, "schema-a"), std::nullopt);
  EXPECT_EQ(lookup("/vaults/one/a.md", "doc-2", 3, "schema-a"), "[2]");
  const DocCacheFile disk = on_disk();
  ASSERT_EQ(disk.entries.size(), 1u);
  EXPECT_EQ(disk.entries.at("/vaults/one/a.md").json, "[2]");
  // The file records vault_ as given, and the cache root holds nothing else.
  EXPECT_EQ(disk.vault_path, "/vaults/one");
  EXPECT_EQ(cache_names(), std::vector<std::string>{file().filename().string()});
}

TEST_F(DocCacheStoreTest, OnlyAMatchingLookupMovesTheLastHitAndOnlyInMemory) {
  DocCacheFile record = new_doc_cache_file(vault_);
  record.entries["hit"] = {"d", "s", 1, "1", 5};
  record.entries["miss"] = {"d", "s", 1, "2", 6};
  // Written before first use, so the table loads it on the first lookup.
  preload(record);
  EXPECT_EQ(lookup("hit", "d"), "1");
  EXPECT_EQ(lookup("miss", "other"), std::nullopt);
  // The file is not written by lookups.
  EXPECT_EQ(on_disk(), record);
  ASSERT_EQ(store("new", "d", "3"), true);
  const DocCacheFile disk = on_disk();
  // The hit's new last_hit reaches disk only with the next store, which writes the whole in-memory
  // record; the missed entry keeps 6.
  EXPECT_GT(disk.entries.at("hit").last_hit, 5u);
  EXPECT_EQ(disk.entries.at("miss").last_hit, 6u);
  EXPECT_GE(disk.entries.at("new").last_hit, disk.entries.at("hit").last_hit);
}

TEST_F(DocCacheStoreTest, AFileIsLoadedOnceAndThenOverwritten) {
  DocCacheFile record = new_doc_cache_file(vault_);
  record.entries["a"] = {"d", "s", 1, "from disk", 5};
  preload(record);
  EXPECT_EQ(lookup("a", "d"), "from disk");
  // A change on disk after the first use is not seen ...
  DocCacheFile changed = new_doc_cache_file(vault_);
  changed.entries["b"] = {"d", "s", 1, "changed", 5};
  preload(changed);
  EXPECT_EQ(lookup("a", "d"), "from disk");
  EXPECT_EQ(lookup("b", "d"), std::nullopt);
  // ... and is overwritten by the next store.
  ASSERT_EQ(store("c", "d", "new"), true);
  const DocCacheFile disk = on_disk();
  // The store writes the in-memory record, so a survives and b, present only in the changed file,
  // is gone.
  EXPECT_EQ(disk.entries.count("a"), 1u);
  EXPECT_EQ(disk.entries.count("b"), 0u);
  EXPECT_EQ(disk.entries.count("c"), 1u);
}

TEST_F(DocCacheStoreTest, AnUnusableFileStartsEmptyAndIsReplacedByTheFirstStore) {
  for (const std::string& text : {std::string(R"({"magic":"BRLDOC02","version":1,"entries":{"a":{}}})"),
                                  std::string(R"({"magic":"BRLDOC01","version":1,"vault_path":"/other","entries":{)"
                                              R"("a":{"document":"d","schema_key":"s","parser_version":1,)"
                                              R"("json":"old","last_hit":1}}})")}) {
    // A new vault per text, named by the text's length (the two differ), so each file is one the
    // table has not loaded.
    vault_ = tmp_ / ("vault-" + std::to_string(text.size()));
    write_text_file(file(), text);
    // Other magic and a foreign vault_path both make the file unusable, so its entry a is not
    // served.
    EXPECT_EQ(lookup("a", "d"), std::nullopt);
    ASSERT_EQ(store("b", "d", "new"), true);
    const DocCacheFile disk = on_disk();
    ASSERT_EQ(disk.entries.size(), 1u);
    // The first store replaces the file with a record holding only the new entry.
    EXPECT_EQ(disk.entries.count("b"), 1u);
  }
}

TEST_F(DocCacheStoreTest, AFileWithoutAVaultPathServesAnyVaultPathText) {
  write_text_file(file(), R"({"magic":"BRLDOC01","version":1,"entries":{"a":{"document":"d","schema_key":"s",)"
                          R"("parser_version":1,"json":"kept","last_hit":1}}})");
  EXPECT_EQ(lookup("a", "d"), "kept");
  ASSERT_EQ(store("b", "d", "x"), true);
  // A store writes vault_path back as the vault text that opened the file.
  EXPECT_TRUE(read_text_file(file()).starts_with(R"({"magic":"BRLDOC01","version":1,"vault_path":"/vaults/one",)"));
}

TEST_F(DocCacheStoreTest, AnEntryMayCarryEightMebibytes) {
  ASSERT_EQ(store("k", "old", "kept"), true);
  const std::string document = "d";
  // An entry's size is document plus json: 1 + (limit - 1) is exactly MAX_DOC_ENTRY_BYTES, and one
  // more byte is over.
  const std::string exact(MAX_DOC_ENTRY_BYTES - document.size(), 'x');
  const std::string over = exact + "x";
  // Over the limit gives false, not an error, and nothing changes.
  EXPECT_EQ(store("big", document, over), false);
  EXPECT_EQ(store("k", document, over), false);
  // The entry under that key stays, and so does the file.
  EXPECT_EQ(lookup("k", "old"), "kept");
  EXPECT_EQ(on_disk().entries.count("big"), 0u);
  EXPECT_EQ(store("k", document, exact), true);
  EXPECT_EQ(lookup("k", document), exact);
  // `document` counts, the key and schema_key do not.
  EXPECT_EQ(store("k2", std::string(MAX_DOC_ENTRY_BYTES, 'd'), "", 1, std::string(100, 's')), true);
  EXPECT_EQ(store("k3", std::string(MAX_DOC_ENTRY_BYTES, 'd'), "j"), false);
}

TEST_F(DocCacheStoreTest, TheLeastRecentlyHitEntriesGoAboveSixteenMebibytes) {
  DocCacheFile record = new_doc_cache_file(vault_);
  // Each entry counts 1 + (8 MiB - 2) = 8 MiB - 1 bytes.
  const std::string half(8 * kMiB - 2, 'x');
  record.entries["newer"] = {"d", "s", 1, half, 20};
  record.entries["older"] = {"d", "s", 1, half, 10};
  preload(record);
  // 2 * 8 MiB - 2 + 2: exactly 16 MiB, nothing goes.
  ASSERT_EQ(store("small", "d", "x"), true);
  EXPECT_EQ(on_disk().entries.size(), 3u);
  // One byte more: the entry hit longest ago goes, and only that one.
  ASSERT_EQ(store("one-more", "", "y"), true);
  const DocCacheFile disk = on_disk();
  EXPECT_EQ(disk.entries.count("older"), 0u);
  EXPECT_EQ(disk.entries.size(), 3u);
  EXPECT_EQ(lookup("older", "d"), std::nullopt);
  EXPECT_EQ(lookup("newer", "d"), half);
}

TEST_F(DocCacheStoreTest, AmongEquallyOldEntriesTheSmallestKeyGoesFirst) {
  DocCacheFile record = new_doc_cache_file(vault_);
  // Three 6 MiB entries make 18 MiB, already over 16; one eviction brings the total to 12 MiB + 1.
  const std::string third(6 * kMiB, 'x');
  record.entries["b"] = {"", "s", 1, third, 7};
  record.entries["a"] = {"", "s", 1, third, 7};
  record.entries["B"] = {"", "s", 1, third, 8};
  preload(record);
  // a and b share last_hit 7 and a is the smaller key; B, smaller still bytewise, has 8, so the
  // last hit is compared before the key.
  ASSERT_EQ(store("c", "", "z"), true);
  const DocCacheFile disk = on_disk();
  EXPECT_EQ(disk.entries.count("a"), 0u);
  EXPECT_EQ(disk.entries.count("b"), 1u);
  EXPECT_EQ(disk.entries.count("B"), 1u);
  EXPECT_EQ(disk.entries.count("c"), 1u);
}

TEST_F(DocCacheStoreTest, AClockSetBackCanEvictTheEntryJustStored) {
  DocCacheFile record = new_doc_cache_file(vault_);
  const std::string half(8 * kMiB, 'x');
  // Entries stamped at the uint64 maximum are newer than any clock reading, so the fresh entry is
  // the oldest.
  const std::uint64_t future = std::numeric_limits<std::uint64_t>::max();
  record.entries["a"] = {"", "s", 1, half, future};
  record.entries["b"] = {"", "s", 1, half, future};
  preload(record);
  // 16 MiB + 1 is over the limit, and the entry evicted is the one just stored: the call still
  // returns true, yet the lookup misses and the file holds just the preloaded record.
  EXPECT_EQ(store("new", "", "n"), true);
  EXPECT_EQ(lookup("new", ""), std::nullopt);
  EXPECT_EQ(on_disk(), record);
}

TEST_F(DocCacheStoreTest, TheFirstStoreCreatesTheCacheRootAndLeavesOnlyTheFile) {
  // Removing the root shows that the store creates it.
  fs::remove_all(cache_dir_);
  ASSERT_EQ(store("a", "d", "1"), true);
  EXPECT_EQ(cache_names(), std::vector<std::string>{file().filename().string()});
  // What an earlier writer left under the plain ".tmp" name is removed.
  write_text_file(file().string() + ".tmp", "half");
  // The store's own temporary name does not remain either.
  ASSERT_EQ(store("b", "d", "2"), true);
  EXPECT_EQ(cache_names(), std::vector<std::string>{file().filename().string()});
}

TEST_F(DocCacheStoreTest, WriteFailuresAreReportedAndTheEntryStaysInMemory) {
  // The cache root lies below a file.
  write_text_file(tmp_ / "plain", "x");
  {
    // Pointing the cache root below a plain file makes creating it fail with Not a directory.
    test_support::ScopedCacheDir below_file(tmp_ / "plain" / "cache");
    auto stored = store("a", "d", "1");
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error(), "Failed to create " + (tmp_ / "plain" / "cache").string() + ": Not a directory");
    // The failed write leaves the entry served from memory.
    EXPECT_EQ(lookup("a", "d"), "1");
  }
  // The cache file's place is taken by a folder that is not empty.
  vault_ = "/vaults/two";
  // A folder with content in the file's place makes the final replace fail with Is a directory.
  fs::create_directories(file() / "inside");
  auto stored = store("a", "d", "1");
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error(), "Failed to replace " + file().string() + ": Is a directory");
  EXPECT_EQ(lookup("a", "d"), "1");
  // The temporary file went with the failure.
  EXPECT_EQ(cache_names(), std::vector<std::string>{file().filename().string()});
}

TEST_F(DocCacheStoreTest, TextsThatAreNotUtf8AreRefusedBeforeAnythingChanges) {
  ASSERT_EQ(store("a", "d", "1"), true);
  // The text is checked before the entry is replaced, so the old value stays and later stores
  // still work.
  auto stored = store("a", "d", "bad\xff");
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error(), "Failed to serialize the document cache: text is not valid UTF-8");
  EXPECT_EQ(lookup("a", "d"), "1");
  EXPECT_EQ(store("b", "d", "2"), true);
}

TEST_F(DocCacheStoreTest, ConcurrentStoresIntoOneFileLoseNothing) {
  constexpr int kWriters = 2;
  constexpr int kStoresEach = 60;
  std::atomic<bool> done{false};
  std::atomic<int> unreadable{0};
  std::atomic<int> reads{0};
  // A reader that keeps opening the file while it is rewritten.
  std::thread reader([&] {
    // Any parse failure counts and none is allowed, so the file on disk must only ever change as a
    // whole, never be seen half written.
    while (!done.load()) {
      std::error_code ec;
      // Before the first store there is no file to read.
      if (!fs::exists(file(), ec)) continue;
      const std::string bytes = read_text_file(file());
      DocCacheFile parsed;
      if (!parse_doc_cache_text(bytes, parsed)) ++unreadable;
      ++reads;
    }
  });
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  std::atomic<int> lost{0};
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kStoresEach; ++i) {
        const std::string key = "w" + std::to_string(w) + "-" + std::to_string(i);
        // Each writer uses its own keys, each value 1000 bytes of its own letter.
        auto stored = store(key, "d", std::string(1000, 'a' + w));
        if (!stored || !*stored) ++failures;
        // Once a store has returned, no older copy of the record may
        // replace the file it wrote.
        DocCacheFile now_on_disk;
        // Reads the disk directly, not through the table, so it sees what the last write left.
        if (!parse_doc_cache_text(read_text_file(file()), now_on_disk) || now_on_disk.entries.count(key) != 1) {
          ++lost;
        }
      }
    });
  }
  for (auto& writer : writers) writer.join();
  done = true;
  reader.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(lost.load(), 0);
  EXPECT_EQ(unreadable.load(), 0) << "of " << reads.load() << " reads";
  const DocCacheFile disk = on_disk();
  // 2 writers × 60 stores give 120 distinct keys, all present at the end.
  EXPECT_EQ(disk.entries.size(), static_cast<std::size_t>(kWriters * kStoresEach));
  EXPECT_EQ(cache_names(), std::vector<std::string>{file().filename().string()});
}

TEST_F(DocCacheStoreTest, ConcurrentFirstUsesLoadTheFileOnce) {
  DocCacheFile record = new_doc_cache_file(vault_);
  record.entries["a"] = {"d", "s", 1, "disk", 1};
  preload(record);
  std::vector<std::thread> threads;
  std::atomic<int> hits{0};
  for (int t = 0; t < 8; ++t) {
    // Even threads look up a, while odd ones (1, 3, 5, 7) each store a new key.
    threads.emplace_back([&, t] {
      if (t % 2 == 0) {
        if (lookup("a", "d") == "disk") ++hits;
      } else {
        if (store("t" + std::to_string(t), "d", "x") == Result<bool>(true)) ++hits;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(hits.load(), 8);
  // 5 is a plus the four stored keys, so no store was lost and the preloaded entry survived.
  EXPECT_EQ(on_disk().entries.size(), 5u);
}

}  // namespace
}  // namespace brelto::doc_cache
