/*
 * Checks the per-vault search index registry, in which a vault path is turned into a key and each
 * key owns one shared slot. `mark_search_index_stale` records a stale flag and a set of
 * changed-note keys in that slot, even before any index has been loaded. `load_search_index` then
 * consumes the flag and the keys, reusing the in-memory index, reading the cached index file and
 * re-reading only the marked notes. The tests also cover slot identity across path spellings, how
 * repeated marks merge, and concurrent marks and loads against one cache folder.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "index_test_support.hpp"
#include "search_index/search_index.hpp"
#include "search_index/search_index_registry.hpp"
#include "support/temp_folder.hpp"

namespace brelto::search_index {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using test_support::TempFolder;

using Keys = std::unordered_set<std::string>;

// The key only turns backslashes into slashes and lower-cases the whole string with full Unicode
// case mapping. Doubled and trailing slashes survive, "İ" becomes "i" followed by a combining dot
// above rather than a single letter, and the invalid byte 0xFF in a path becomes U+FFFD.
TEST(SearchIndexKey, SlashesThenFullLowerCaseAndNothingElse) {
  EXPECT_EQ(search_index_key("D:\\Vault\\Notes\\"), "d:/vault/notes/");
  EXPECT_EQ(search_index_key("/private/tmp/X//"), "/private/tmp/x//");
  EXPECT_EQ(search_index_key("/ΟΔΟΣ/İ.md"), "/οδος/i\u0307.md");
  EXPECT_EQ(search_index_key_of(fs::path("/a/B\xff.md")), "/a/b\uFFFD.md");
}

// Slots are looked up by key, so spellings that differ only in separator or letter case share one
// slot. A trailing slash yields a different key and therefore a separate slot, so callers must
// spell vault paths consistently.
TEST(SearchIndexRegistry, VariantsOfOneVaultPathShareOneSlot) {
  const auto slot = search_index_slot(search_index_key("/Registry/Variants"));
  EXPECT_EQ(search_index_slot(search_index_key("\\registry\\VARIANTS")), slot);
  EXPECT_EQ(search_index_slot(search_index_key_of(fs::path("/REGISTRY/variants"))), slot);
  EXPECT_NE(search_index_slot(search_index_key("/registry/variants/")), slot);
}

// The note paths are keyed the same way as the vault, so "\\registry\\never\\searched\\b.MD" lands
// as ".../b.md" beside the other note.
TEST(SearchIndexRegistry, MarkBeforeAnyLoadCreatesAStaleSlotWithTheKeys) {
  mark_search_index_stale("/Registry/Never/Searched", {"/Registry/Never/Searched/A.md", "\\registry\\never\\searched\\b.MD"});
  const auto slot = search_index_slot(search_index_key("/registry/never/searched"));
  EXPECT_EQ(slot->current_index(), nullptr);
  EXPECT_TRUE(slot->is_stale());
  EXPECT_EQ(slot->changed_snapshot(), (Keys{"/registry/never/searched/a.md", "/registry/never/searched/b.md"}));
}

// An empty key list still raises the stale flag, so a load after it must not take the reuse path.
TEST(SearchIndexRegistry, EmptyMarkSetsStaleOnly) {
  mark_search_index_stale("/Registry/Empty", {});
  const auto slot = search_index_slot(search_index_key("/registry/empty"));
  EXPECT_TRUE(slot->is_stale());
  EXPECT_TRUE(slot->changed_snapshot().empty());
}

// Marks accumulate into one flag and one key set: "a.md" and "A.md" collapse to a single key.
// `take_stale` and `take_changed` each hand out their state once and then read as cleared.
TEST(SearchIndexRegistry, TwoMarksAreOneStaleMarkWithBothKeys) {
  mark_search_index_stale("/Registry/Twice", {"/Registry/Twice/a.md"});
  mark_search_index_stale("/registry/twice", {"/Registry/Twice/b.md", "/Registry/Twice/A.md"});
  const auto slot = search_index_slot(search_index_key("/registry/twice"));
  EXPECT_TRUE(slot->take_stale());
  EXPECT_FALSE(slot->take_stale());
  EXPECT_EQ(slot->take_changed(), (Keys{"/registry/twice/a.md", "/registry/twice/b.md"}));
  EXPECT_TRUE(slot->take_changed().empty());
}

// The notes are an hour old, so the index file written by the first load is newer than all three.
// After the mark, the second load should trust that file for a and c and re-read only b.
TEST(SearchIndexRegistry, FirstLoadAfterAMarkReadsTheFileAndTheMarkedNotes) {
  TempFolder temp;
  TempFolder cache;
  const fs::path vault = temp / "Vault";
  for (const char* name : {"a.md", "b.md", "c.md"}) write_old_note(vault / name, std::string(name) + "\n");
  ASSERT_NE(load_search_index(cache.path(), vault, false), nullptr);

  // As a new process: no index in memory, and the watcher reports b first.
  forget_in_memory_index(vault);
  // The mark spells the note "B.md" while the file on disk is "b.md". Only the lower-cased key
  // ties them together.
  mark_search_index_stale(vault, {vault / "B.md"});
  CounterDelta delta;
  auto index = load_search_index(cache.path(), vault, false);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(delta.files_read(), 1u);
  EXPECT_EQ(delta.notes_read(), 1u);
  EXPECT_EQ(index->documents.size(), 3u);

  // The load consumed the mark and the keys.
  const auto slot = search_index_slot(search_index_key_of(vault));
  // After the load the slot holds the returned index, with the flag and keys cleared, so an
  // immediate second load would reuse it.
  EXPECT_FALSE(slot->is_stale());
  EXPECT_TRUE(slot->changed_snapshot().empty());
  EXPECT_EQ(slot->current_index(), index);
}

TEST(SearchIndexRegistry, AFastLoadDropsTheKeysItTook) {
  TempFolder temp;
  TempFolder cache;
  const fs::path vault = temp / "Vault";
  write_old_note(vault / "a.md", "a\n");
  auto first = load_search_index(cache.path(), vault, false);
  ASSERT_NE(first, nullptr);
  // Keys without a stale mark (a mark caught between its two steps).
  search_index_slot(search_index_key_of(vault))->store_index(first);
  const auto slot = search_index_slot(search_index_key_of(vault));
  slot->mark({search_index_key_of(vault / "a.md")});
  slot->take_stale();
  // The same pointer comes back, so the load took the reuse path, yet it still drained the
  // leftover keys.
  EXPECT_EQ(load_search_index(cache.path(), vault, false), first);
  EXPECT_TRUE(slot->changed_snapshot().empty());
}

TEST(SearchIndexRegistry, MarksAndLoadsFromManyThreadsAtOnce) {
  TempFolder temp;
  TempFolder cache;
  const fs::path vault = temp / "Vault";
  for (int i = 0; i < 8; ++i) write_old_note(vault / ("n" + std::to_string(i) + ".md"), "note " + std::to_string(i));
  std::atomic<int> missing{0};
  std::vector<std::thread> threads;
  // Each of the 4 threads marks one note per round, cycling through the notes with `(t + round) %
  // 8`. For example, t = 3 and round = 6 marks n1. Every one of the 80 loads must return all 8
  // documents, whatever other thread is writing.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        mark_search_index_stale(vault, {vault / ("n" + std::to_string((t + round) % 8) + ".md")});
        auto index = load_search_index(cache.path(), vault, false);
        // The counter is atomic because all threads increment it without a lock.
        if (index == nullptr || index->documents.size() != 8) ++missing;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(missing.load(), 0);
  // Whichever rename came last left a whole file, and no temporary files.
  auto read = read_search_index_file(search_index_path(cache.path(), vault), vault);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->documents.size(), 8u);
  std::size_t entries = 0;
  // Exactly one entry means concurrent writes left no temporary files beside the index file.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(cache.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace brelto::search_index
