// The cache kept in memory between listings: a warm listing opens neither a
// note nor the cache file it holds, a file another process put in its place
// is read again, k changed notes cost k note reads and no read of the
// cache file, and the file streamed out is the record's compact form.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/atomic_file.hpp"
#include "cache_test_support.hpp"
#include "vault/cache/cache_read.hpp"
#include "vault/cache/cache_write.hpp"
#include "vault/cache/cached_scan.hpp"
#include "vault/cache/changed_note_read.hpp"
#include "vault/cache/held_cache.hpp"
#include "vault/cache/vault_cache_path.hpp"

namespace brelto::vault::cache {
namespace {

namespace fs = std::filesystem;
using test_support::read_text_file;
using test_support::write_text_file;
using testing::CacheSandbox;
using testing::titles;
using testing::write_note;
using Entries = std::vector<vault::VaultEntry>;

struct Counted {
  Entries entries;
  std::uint64_t opens = 0;  // files opened for reading
  std::uint64_t notes = 0;  // note entries read
};

// Until the clock the kernel stamps files by has moved past the file's
// change time, as the cache's own writer waits before it holds a file.
void wait_until_settled(const fs::path& file) {
  for (int i = 0; i < 1000; ++i) {
    auto identity = file_identity(file);
    ASSERT_TRUE(identity);
    if (identity_settled(*identity)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  FAIL() << "the clock did not move";
}

class HeldCache : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 6; ++i) {
      write_note(vault() / ("folder" + std::to_string(i % 3)) / ("note" + std::to_string(i) + ".md"),
                 "# Note " + std::to_string(i) + "\n", 1700000000 + i);
    }
  }
  fs::path vault() const { return sandbox_.vault(); }
  fs::path cache_file() const { return vault_cache_path(vault()); }

  Counted scan() const {
    Counted counted;
    const std::uint64_t opens = files_opened_for_reading().this_thread;
    const std::uint64_t notes = note_reads_for_testing();
    auto result = scan_vault_with_cache(vault());
    EXPECT_TRUE(result) << result.error();
    if (result) counted.entries = std::move(*result);
    counted.opens = files_opened_for_reading().this_thread - opens;
    counted.notes = note_reads_for_testing() - notes;
    return counted;
  }
  VaultCache stored() const {
    CacheReadOutcome read = read_vault_cache(vault());
    EXPECT_EQ(read.kind, CacheReadOutcome::Kind::Loaded) << read.message;
    return read.cache;
  }

  CacheSandbox sandbox_;
};

TEST_F(HeldCache, WarmListingOpensNeitherANoteNorTheCacheFile) {
  const Counted full = scan();
  ASSERT_EQ(full.entries.size(), 6u);
  for (int i = 0; i < 2; ++i) {
    const Counted warm = scan();
    EXPECT_EQ(warm.entries, full.entries);
    EXPECT_EQ(warm.opens, 0u) << "listing " << i;
    EXPECT_EQ(warm.notes, 0u);
  }
}

TEST_F(HeldCache, FilePutInPlaceByAnotherProcessIsReadAgain) {
  const Counted full = scan();
  // Another writer's file: the same stamps, another title, renamed into
  // place as every writer does.
  VaultCache other = stored();
  ASSERT_FALSE(other.entries.empty());
  other.entries.front().title = "Written elsewhere";
  write_text_file(sandbox_.root() / "other.json", serialize_vault_cache(other));
  fs::rename(sandbox_.root() / "other.json", cache_file());
  wait_until_settled(cache_file());

  const Counted after = scan();
  EXPECT_EQ(after.opens, 1u) << "the new file, and no note";
  EXPECT_EQ(after.notes, 0u);
  ASSERT_EQ(after.entries.size(), full.entries.size());
  EXPECT_EQ(after.entries.front().title, "Written elsewhere");

  const Counted again = scan();
  EXPECT_EQ(again.opens, 0u) << "held from now on";
  EXPECT_EQ(again.entries, after.entries);

  // Changed in place (same inode, same length): noticed too.
  std::string bytes = read_text_file(cache_file());
  const auto at = bytes.find("Written elsewhere");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 17, "Written in place!");
  write_text_file(cache_file(), bytes);
  EXPECT_EQ(scan().entries.front().title, "Written in place!");
}

TEST_F(HeldCache, KChangedNotesAreKReadsAndTheCacheFileIsNotRead) {
  scan();
  int stamp = 1700001000;
  for (const int k : {1, 3}) {
    for (int i = 0; i < k; ++i) {
      write_note(vault() / ("folder" + std::to_string(i % 3)) / ("note" + std::to_string(i) + ".md"),
                 "# Changed " + std::to_string(k) + "." + std::to_string(i) + "\n", ++stamp);
    }
    const Counted changed = scan();
    EXPECT_EQ(changed.notes, static_cast<std::uint64_t>(k));
    EXPECT_EQ(changed.opens, static_cast<std::uint64_t>(k)) << "the notes only";
    EXPECT_EQ(titles(changed.entries).front(), "Changed " + std::to_string(k) + "." + std::to_string(k - 1));
    EXPECT_EQ(stored().entries, changed.entries) << "written for the next process";
    const Counted warm = scan();
    EXPECT_EQ(warm.opens, 0u) << "the file written is held";
    EXPECT_EQ(warm.entries, changed.entries);
  }
}

TEST_F(HeldCache, StreamedFileIsTheCompactFormOfTheRecord) {
  write_note(vault() / "odd \"quoted\"\\ é ✓.md", "---\ntitle: \"Tab\\tand \\u0001 and 🙂\"\ntags: [a, b]\n---\nBody\n",
             1700000500);
  scan();
  const std::string bytes = read_text_file(cache_file());
  const VaultCache record = stored();
  EXPECT_EQ(record.entries.size(), 7u);
  EXPECT_EQ(record.stamps.size(), 7u);
  EXPECT_EQ(bytes, serialize_vault_cache(record));
}

}  // namespace
}  // namespace brelto::vault::cache
