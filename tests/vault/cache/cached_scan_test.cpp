// Scans through the note cache in a vault outside git: full and warm modes,
// what is re-read, what is written, the reload, the snapshot and the
// cache-only listing.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cache_test_support.hpp"
#include "paths/name_case.hpp"
#include "vault/cache/cache_read.hpp"
#include "vault/cache/cache_snapshot.hpp"
#include "vault/cache/cached_scan.hpp"
#include "vault/cache/changed_note_read.hpp"
#include "vault/cache/dirty_paths.hpp"
#include "vault/cache/vault_cache_path.hpp"
#include "vault/entries/file_entry.hpp"

namespace brelto::vault::cache {
namespace {

namespace fs = std::filesystem;
using test_support::read_text_file;
using test_support::write_text_file;
using testing::CacheSandbox;
using testing::identity_of;
using testing::ScopedLogCapture;
using testing::set_modified_ns;
using testing::titles;
using testing::write_note;
using vault::VaultEntry;
using Entries = std::vector<VaultEntry>;

// Runs every test against three notes dated 300, 200 and 100 seconds past 1700000000, so
// newest-first order is Alpha, Beta, Gamma.
class CachedScan : public ::testing::Test {
 protected:
  void SetUp() override {
    write_note(vault() / "alpha.md", "# Alpha\n", 1700000300);
    write_note(vault() / "notes" / "beta.md", "# Beta\n", 1700000200);
    write_note(vault() / "notes" / "deep" / "gamma.md", "# Gamma\n", 1700000100);
  }

  fs::path vault() const { return sandbox_.vault(); }
  fs::path cache_file() const { return vault_cache_path(vault()); }
  std::string v() const { return vault().string(); }

  // A failed scan is reported through EXPECT and yields an empty list, so a later comparison fails
  // too instead of crashing.
  Entries scan() const {
    auto result = scan_vault_with_cache(vault());
    EXPECT_TRUE(result) << result.error();
    return result ? *result : Entries{};
  }
  Entries rescan() const {
    auto result = rescan_vault_cache(vault());
    EXPECT_TRUE(result) << result.error();
    return result ? *result : Entries{};
  }
  // The scan's result and the number of entry reads it made.
  std::pair<Entries, std::uint64_t> counted_scan() const {
    const std::uint64_t before = note_reads_for_testing();
    Entries entries = scan();
    return {std::move(entries), note_reads_for_testing() - before};
  }
  // Flags any outcome other than Loaded, so tests that inspect stamps or entries also prove that
  // the file is valid.
  VaultCache stored() const {
    CacheReadOutcome read = read_vault_cache(vault());
    EXPECT_EQ(read.kind, CacheReadOutcome::Kind::Loaded) << read.message;
    return read.cache;
  }
  std::vector<std::string> cache_folder_names() const {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(sandbox_.cache_dir())) names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static bool has(const std::vector<std::string>& messages, const std::string& message) {
    return std::find(messages.begin(), messages.end(), message) != messages.end();
  }

  CacheSandbox sandbox_;
};

TEST_F(CachedScan, FirstScanIsFullAndCreatesTheCache) {
  ScopedLogCapture logs;
  const Entries first = scan();
  EXPECT_EQ(titles(first), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  const VaultCache cache = stored();
  EXPECT_EQ(cache.version, 15u);
  EXPECT_EQ(cache.vault_path, v());
  EXPECT_EQ(cache.entries, first);
  EXPECT_EQ(cache.stamps.size(), 3u);
  // The stamp is {size, modification time in ns}. "# Gamma\n" is 8 bytes, and 1700000100 s is
  // 1700000100000000000 ns.
  EXPECT_EQ(cache.stamps.at("notes/deep/gamma.md"), (FileStamp{8, 1700000100000000000ULL}));
  EXPECT_EQ(cache_folder_names(), std::vector<std::string>{cache_file().filename().string()});
  // A full scan logs two lines: one naming the mode and one with the totals.
  EXPECT_TRUE(logs.has_cache_message_starting("[vault] scan " + v() + " mode=full entries=3 phase="));
  EXPECT_TRUE(logs.has_cache_message_starting("[vault] scan " + v() + " entries=3 total="));
}

TEST_F(CachedScan, UnchangedVaultOpensNoNoteAndWritesNothing) {
  const Entries first = scan();
  // Identity covers device, inode, time and size, so an unchanged identity shows the cache file
  // was not rewritten.
  const auto before = identity_of(cache_file());
  ScopedLogCapture logs;
  auto [second, reads] = counted_scan();
  EXPECT_EQ(second, first);
  EXPECT_EQ(reads, 0u);
  EXPECT_EQ(identity_of(cache_file()), before);
  EXPECT_EQ(cache_folder_names(), std::vector<std::string>{cache_file().filename().string()});
  EXPECT_TRUE(has(logs.cache_messages(), "[vault] scan " + v() + " mode=warm entries=3 changed=0 (no parse, no write)"));
}

TEST_F(CachedScan, EditedNoteIsTheOnlyOneRead) {
  scan();
  const auto before = identity_of(cache_file());
  // The time stays the same, but the size grows from 7 to 14 bytes, so the stamp differs and only
  // beta.md is read again.
  write_note(vault() / "notes" / "beta.md", "# Beta edited\n", 1700000200);
  ScopedLogCapture logs;
  auto [entries, reads] = counted_scan();
  EXPECT_EQ(reads, 1u);
  EXPECT_EQ(titles(entries), (std::vector<std::string>{"Alpha", "Beta edited", "Gamma"}));
  EXPECT_TRUE(has(logs.cache_messages(), "[vault] scan " + v() + " mode=warm entries=3 changed=1"));
  EXPECT_NE(identity_of(cache_file()), before);
  EXPECT_EQ(stored().entries, entries);

  // Only the time changed: read again as well.
  set_modified_ns(vault() / "alpha.md", 1700000400, 5);
  EXPECT_EQ(counted_scan().second, 1u);
  EXPECT_EQ(counted_scan().second, 0u);
}

TEST_F(CachedScan, DeletedNoteIsDroppedAndTheCacheRewritten) {
  scan();
  const auto before = identity_of(cache_file());
  // A deletion needs no read (changed=0), yet the entry list differs, so the cache is rewritten.
  fs::remove(vault() / "notes" / "beta.md");
  ScopedLogCapture logs;
  auto [entries, reads] = counted_scan();
  EXPECT_EQ(reads, 0u);
  EXPECT_EQ(titles(entries), (std::vector<std::string>{"Alpha", "Gamma"}));
  EXPECT_TRUE(has(logs.cache_messages(), "[vault] scan " + v() + " mode=warm entries=2 changed=0"));
  EXPECT_NE(identity_of(cache_file()), before);
  EXPECT_FALSE(stored().stamps.contains("notes/beta.md"));
}

TEST_F(CachedScan, RenamedNoteIsReadUnderItsNewPath) {
  scan();
  // The content is unchanged, so the title stays Beta. The stamp moves to the new key, which keeps
  // its letter case.
  fs::rename(vault() / "notes" / "beta.md", vault() / "notes" / "Renamed.md");
  auto [entries, reads] = counted_scan();
  EXPECT_EQ(reads, 1u);
  EXPECT_EQ(titles(entries), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  const auto renamed = std::find_if(entries.begin(), entries.end(), [](const VaultEntry& e) { return e.title == "Beta"; });
  ASSERT_NE(renamed, entries.end());
  EXPECT_EQ(renamed->path, (vault() / "notes" / "Renamed.md").string());
  const VaultCache cache = stored();
  EXPECT_TRUE(cache.stamps.contains("notes/Renamed.md"));
  EXPECT_FALSE(cache.stamps.contains("notes/beta.md"));
}

TEST_F(CachedScan, ChangeThatKeepsTheStampNeedsAMark) {
  scan();
  // Same size, same time: invisible to the stamps.
  write_note(vault() / "alpha.md", "# Alpho\n", 1700000300);
  EXPECT_EQ(titles(counted_scan().first), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));

  mark_cache_paths_dirty(vault(), std::vector<fs::path>{vault() / "alpha.md"});
  auto [entries, reads] = counted_scan();
  EXPECT_EQ(reads, 1u);
  EXPECT_EQ(titles(entries), (std::vector<std::string>{"Alpho", "Beta", "Gamma"}));
  // The mark was taken by that scan.
  EXPECT_EQ(counted_scan().second, 0u);
}

TEST_F(CachedScan, AWholeVaultMarkReadsEveryNoteAgainOnce) {
  scan();
  write_note(vault() / "alpha.md", "# Alpho\n", 1700000300);
  // The edit to alpha.md is hidden from the stamps, so only this mark makes it show; every note is
  // read once and the next scan reads none.
  mark_whole_vault_dirty(vault());
  auto [entries, reads] = counted_scan();
  EXPECT_EQ(reads, 3u);
  EXPECT_EQ(titles(entries), (std::vector<std::string>{"Alpho", "Beta", "Gamma"}));
  EXPECT_EQ(counted_scan().second, 0u);
}

TEST_F(CachedScan, InvalidCacheIsDeletedAndRebuiltBySameScan) {
  scan();
  // Truncated JSON makes the parse fail. The test checks that the failure is logged first and that
  // the same scan then runs in full mode and writes a valid cache.
  write_text_file(cache_file(), "{\"entries\": nonsense");
  ScopedLogCapture logs;
  const Entries entries = scan();
  EXPECT_EQ(entries.size(), 3u);
  const auto messages = logs.cache_messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_TRUE(messages[0].starts_with("Failed to parse cache " + cache_file().string() + ": ")) << messages[0];
  EXPECT_TRUE(logs.has_cache_message_starting("[vault] scan " + v() + " mode=full entries=3"));
  EXPECT_EQ(stored().entries, entries);
}

TEST_F(CachedScan, CacheOfAnotherVersionIsReplacedOnlyByTheReload) {
  const Entries first = scan();
  std::string bytes = read_text_file(cache_file());
  ASSERT_TRUE(bytes.starts_with("{\"version\":15,"));
  // "{\"version\":15," is 14 characters, so the replacement rewrites only the version number.
  bytes.replace(0, 14, "{\"version\":14,");
  write_text_file(cache_file(), bytes);

  // Running twice shows that a scan never replaces a file with another version: each scan falls
  // back to full mode and skips the write.
  for (int i = 0; i < 2; ++i) {
    ScopedLogCapture logs;
    const std::uint64_t reads = note_reads_for_testing();
    EXPECT_EQ(scan(), first);
    // A full scan does not move this counter; only warm re-reads are counted.
    EXPECT_EQ(note_reads_for_testing(), reads);  // full mode: no warm re-reads
    EXPECT_TRUE(logs.has_cache_message_starting("[vault] scan " + v() + " mode=full entries=3"));
    EXPECT_TRUE(has(logs.cache_messages(), "Skipped replacing cache " + cache_file().string() +
                                               " because another scan refreshed it first"));
    EXPECT_EQ(read_text_file(cache_file()), bytes);
  }

  ScopedLogCapture logs;
  // Unlike a scan, the reload replaces the file, after which a warm scan reads nothing and writes
  // nothing.
  EXPECT_EQ(rescan(), first);
  EXPECT_TRUE(logs.has_cache_message_starting("[vault] refresh " + v() + " mode=full entries=3 total="));
  EXPECT_EQ(stored().version, 15u);
  EXPECT_EQ(counted_scan().second, 0u);
  EXPECT_TRUE(has(logs.cache_messages(), "[vault] scan " + v() + " mode=warm entries=3 changed=0 (no parse, no write)"));
}

TEST_F(CachedScan, UpperCaseExtensionIsAPlainFileEntryInBothModes) {
  // Dated 1700000050, older than the three notes, so it is last in the list. Its ".MD" extension
  // makes it a plain file entry, titled by its name rather than its heading.
  write_note(vault() / "Loud.MD", "# Shouting\n", 1700000050);
  const Entries full = scan();
  auto plain = vault::read_file_entry(vault() / "Loud.MD");
  ASSERT_TRUE(plain);
  ASSERT_EQ(full.back(), *plain);

  // The size changes while the time stays, so the warm scan reads it again and still builds a
  // plain file entry.
  write_note(vault() / "Loud.MD", "# Shouting more\n", 1700000050);
  auto [warm, reads] = counted_scan();
  EXPECT_EQ(reads, 1u);
  auto plain_again = vault::read_file_entry(vault() / "Loud.MD");
  ASSERT_TRUE(plain_again);
  EXPECT_EQ(warm.back(), *plain_again);
  EXPECT_EQ(warm.back().title, "Loud.MD");
}

// The sandbox lies on a file system that tells letter case apart.
TEST_F(CachedScan, PathsDifferingOnlyInCaseAreTwoNotesWhereTheVaultTellsThemApart) {
  write_note(vault() / "Twin.md", "# Twin upper\n", 1700000010);
  write_note(vault() / "twin.md", "# Twin lower\n", 1700000010);
  auto twins = [](const Entries& entries) {
    std::vector<std::string> found;
    for (const auto& e : entries) {
      if (e.title.starts_with("Twin")) found.push_back(e.title);
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  const std::vector<std::string> both{"Twin lower", "Twin upper"};
  EXPECT_EQ(twins(scan()), both);
  // Three notes plus both twins make five stamps, one per spelling.
  EXPECT_EQ(stored().stamps.size(), 5u);
  auto [warm, reads] = counted_scan();
  EXPECT_EQ(reads, 0u);
  EXPECT_EQ(twins(warm), both);

  // An edit of one is read alone and leaves the other as it was.
  write_note(vault() / "twin.md", "# Twin lower edited\n", 1700000020);
  auto [edited, edit_reads] = counted_scan();
  EXPECT_EQ(edit_reads, 1u);
  EXPECT_EQ(twins(edited), (std::vector<std::string>{"Twin lower edited", "Twin upper"}));
  // A mark, whatever its spelling, reaches both.
  mark_cache_paths_dirty(vault(), std::vector<fs::path>{vault() / "TWIN.md"});
  EXPECT_EQ(counted_scan().second, 2u);
  EXPECT_EQ(twins(rescan()), (std::vector<std::string>{"Twin lower edited", "Twin upper"}));
}

// Where the file system folds case, the two spellings are one file: a hard
// link under the swapped name makes the probe take the vault for such a one.
TEST(CachedScanFoldedCase, PathsDifferingOnlyInCaseAreOneNote) {
  CacheSandbox sandbox;
  write_note(sandbox.vault() / "Twin.md", "# Twin\n", 1700000010);
  fs::create_hard_link(sandbox.vault() / "Twin.md", sandbox.vault() / "tWIN.MD");
  // This guard keeps the test meaningful: without the hard link the probe would report exact case.
  ASSERT_EQ(paths::folder_name_case(sandbox.vault()), paths::NameCase::folded);
  auto full = scan_vault_with_cache(sandbox.vault());
  ASSERT_TRUE(full) << full.error();
  // One entry, under whichever of the two names the walk met first.
  ASSERT_EQ(full->size(), 1u);
  const std::string name = fs::path((*full)[0].path).filename().string();
  EXPECT_TRUE(name == "Twin.md" || name == "tWIN.MD") << name;
  const std::uint64_t before = note_reads_for_testing();
  auto warm = scan_vault_with_cache(sandbox.vault());
  ASSERT_TRUE(warm) << warm.error();
  EXPECT_EQ(*warm, *full);
  // The warm scan finds the one stamp unchanged and reads nothing.
  EXPECT_EQ(note_reads_for_testing(), before);
}

TEST_F(CachedScan, LinksLeadingOutOfTheVaultAreNeverListed) {
  write_note(sandbox_.root() / "outside-secret.md", "# Outside secret\n", 1700000400);
  write_note(sandbox_.root() / "outside" / "secret.md", "# Folder secret\n", 1700000400);
  // leak.md and linked/ lead outside the vault and are dropped. alias.md stays inside, so Beta is
  // listed twice and four stamps are kept.
  fs::create_symlink("../outside-secret.md", vault() / "leak.md");
  fs::create_directory_symlink("../outside", vault() / "linked");
  fs::create_symlink("notes/beta.md", vault() / "alias.md");  // stays inside
  const std::vector<std::string> listed{"Alpha", "Beta", "Beta", "Gamma"};
  EXPECT_EQ(titles(scan()), listed);
  EXPECT_EQ(titles(counted_scan().first), listed);
  EXPECT_EQ(titles(rescan()), listed);
  EXPECT_EQ(stored().stamps.size(), 4u);

  // A link made after the cache, on a warm scan.
  fs::create_symlink("../outside/secret.md", vault() / "notes" / "late.md");
  auto [warm, reads] = counted_scan();
  EXPECT_EQ(titles(warm), listed);
  EXPECT_EQ(reads, 0u);
}

TEST_F(CachedScan, NamesThatAreNotUtf8AreLeftOutWithOneWarningPerScan) {
  write_note(vault() / "caf\xFF.md", "# Bad name\n");
  // A folder whose name is not UTF-8 is skipped whole, so inner.md under it never appears and
  // draws no warning of its own.
  write_note(vault() / "bad\xFE" / "inner.md", "# Inner\n");
  const std::vector<std::string> warnings{
      "Skipping entry whose name is not valid UTF-8: " + v() + "/bad\\xFE",
      "Skipping entry whose name is not valid UTF-8: " + v() + "/caf\\xFF.md"};
  // Warnings come under the vault target, not the cache one. They are sorted because walk order is
  // not fixed, and the bad bytes appear escaped as \xFE.
  auto warned = [](ScopedLogCapture& logs) {
    std::vector<std::string> messages = logs.messages("brelto_lib::vault");
    std::sort(messages.begin(), messages.end());
    return messages;
  };
  for (const char* label : {"full", "warm", "reload"}) {
    SCOPED_TRACE(label);
    ScopedLogCapture logs;
    const Entries entries = std::string_view(label) == "reload" ? rescan() : scan();
    EXPECT_EQ(titles(entries), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(warned(logs), warnings);
  }
  EXPECT_EQ(stored().stamps.size(), 3u);
}

TEST_F(CachedScan, NoteThatCannotBeReadGetsNoStampAndIsTriedAgain) {
  // Its first 64 KiB end inside the frontmatter, so it is read whole, and
  // the rest is not UTF-8: no entry can be built. (A link to a file outside
  // the vault, such as /proc/self/mem, is not walked at all.)
  std::string unreadable = "---\n";
  while (unreadable.size() < 70000) unreadable += "pad: xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n";
  unreadable += "---\ncaf\xFF\n";
  write_note(vault() / "unreadable.md", unreadable);
  // The note is read but gives no entry and gets no stamp, so three entries are listed.
  EXPECT_EQ(scan().size(), 3u);
  EXPECT_FALSE(stored().stamps.contains("unreadable.md"));

  ScopedLogCapture logs;
  auto [entries, reads] = counted_scan();
  EXPECT_EQ(entries.size(), 3u);
  EXPECT_EQ(reads, 1u);
  // The warm scan walks four files and, with no stamp for unreadable.md, tries it again
  // (changed=1). It still fails, so three entries and three stamps remain.
  EXPECT_TRUE(has(logs.cache_messages(), "[vault] scan " + v() + " mode=warm entries=4 changed=1"));
  EXPECT_FALSE(stored().stamps.contains("unreadable.md"));
  EXPECT_EQ(stored().stamps.size(), 3u);

  // Once it reads, it shows up without any other change.
  write_note(vault() / "unreadable.md", "# Readable\n");
  EXPECT_EQ(scan().size(), 4u);
}

TEST_F(CachedScan, ReloadAlwaysReplacesAndLeavesTheRegistryAlone) {
  scan();
  const auto before = identity_of(cache_file());
  // The mark is left pending: the reload replaces the file but does not consume it, so the next
  // warm scan still reads alpha.md.
  mark_cache_paths_dirty(vault(), std::vector<fs::path>{vault() / "alpha.md"});
  EXPECT_EQ(rescan().size(), 3u);
  EXPECT_NE(identity_of(cache_file()), before);
  // The mark is still there for the next scan.
  EXPECT_EQ(counted_scan().second, 1u);
}

TEST_F(CachedScan, ReloadReplacesAnInvalidCacheAndFailsOnAnUnreadableOne) {
  // Content that cannot be parsed is replaced by the reload. A directory at the cache path cannot
  // be read at all, and the reload then returns that read error.
  write_text_file(cache_file(), "garbage");
  EXPECT_EQ(rescan().size(), 3u);
  EXPECT_EQ(stored().entries.size(), 3u);

  fs::remove(cache_file());
  fs::create_directories(cache_file());
  auto failed = rescan_vault_cache(vault());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Failed to read cache " + cache_file().string() + ": Is a directory");
}

TEST_F(CachedScan, UnreadableCacheGivesAFullScanAndNoWrite) {
  fs::create_directories(cache_file());
  ScopedLogCapture logs;
  EXPECT_EQ(scan().size(), 3u);
  const std::string read_failed = "Failed to read cache " + cache_file().string() + ": Is a directory";
  const auto messages = logs.cache_messages();
  // The scan's read fails and it falls back to full mode. The writer's own read fails as well, so
  // the directory is never touched.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), read_failed), 2) << "once by the scan, once by the writer";
  EXPECT_TRUE(fs::is_directory(cache_file()));
}

TEST_F(CachedScan, SnapshotReadsOnlyAUsableCache) {
  // No cache yet gives nullopt. The snapshot never scans, and it never writes.
  EXPECT_EQ(read_cache_snapshot(vault()), std::nullopt);
  const Entries entries = scan();
  EXPECT_EQ(read_cache_snapshot(vault()), entries);

  const std::string good = read_text_file(cache_file());
  std::string other_version = good;
  other_version.replace(0, 14, "{\"version\":14,");
  write_text_file(cache_file(), other_version);
  // A file of another version gives nullopt. Only the parse failure below is checked for a log
  // message.
  EXPECT_EQ(read_cache_snapshot(vault()), std::nullopt);

  write_text_file(cache_file(), "broken");
  ScopedLogCapture logs;
  EXPECT_EQ(read_cache_snapshot(vault()), std::nullopt);
  // The snapshot leaves a broken file in place.
  EXPECT_EQ(read_text_file(cache_file()), "broken");
  ASSERT_EQ(logs.cache_messages().size(), 1u);
  EXPECT_TRUE(logs.cache_messages()[0].starts_with("Failed to parse cache "));
}

TEST_F(CachedScan, TreeListingNeverScans) {
  {
    ScopedLogCapture logs;
    // With no cache the listing succeeds with nullopt and creates no file. It logs mode=miss with
    // zero entries.
    auto miss = list_vault_tree_cached(vault());
    ASSERT_TRUE(miss);
    EXPECT_EQ(*miss, std::nullopt);
    EXPECT_FALSE(fs::exists(cache_file()));
    EXPECT_TRUE(logs.has_cache_message_starting("[vault] tree " + v() + " mode=miss entries=0 total="));
  }
  const Entries entries = scan();
  ScopedLogCapture logs;
  auto hit = list_vault_tree_cached(vault());
  ASSERT_TRUE(hit);
  EXPECT_EQ(*hit, entries);
  EXPECT_TRUE(logs.has_cache_message_starting("[vault] tree " + v() + " mode=cache entries=3 total="));
}

TEST_F(CachedScan, VaultPathThatIsAFileFailsEverywhereButTheSnapshot) {
  const fs::path file = vault() / "alpha.md";
  const std::string expected = "Vault path does not exist or is not a directory: " + file.string();
  ScopedLogCapture logs;
  // Scan, reload and tree listing all return the same error. The scan also logs it after its
  // elapsed time, in ms.
  EXPECT_EQ(scan_vault_with_cache(file).error(), expected);
  EXPECT_TRUE(logs.has_cache_message_starting("[vault] scan " + file.string() + " failed after "));
  EXPECT_TRUE(logs.cache_messages().back().ends_with("ms: " + expected));
  EXPECT_EQ(rescan_vault_cache(file).error(), expected);
  EXPECT_EQ(list_vault_tree_cached(file).error(), expected);
  EXPECT_EQ(read_cache_snapshot(file), std::nullopt);
}

TEST_F(CachedScan, MigratedLegacyCacheIsUsedByTheFirstScan) {
  // A legacy file inside the vault, with no entries and no stamps, is moved to the cache folder.
  // It then serves as the warm cache, and all three notes are read because none has a stamp.
  write_text_file(vault() / ".brelto-cache.json", R"({"version":15,"vault_path":"","entries":[],"stamps":{}})");
  auto [entries, reads] = counted_scan();
  EXPECT_EQ(entries.size(), 3u);
  EXPECT_EQ(reads, 3u) << "a warm scan over the migrated (empty) cache";
  EXPECT_FALSE(fs::exists(vault() / ".brelto-cache.json"));
  // The migrated cache gets the vault's path even though the legacy file held an empty one.
  EXPECT_EQ(stored().vault_path, v());
}

TEST_F(CachedScan, ConcurrentScansAgreeAndLeaveAValidCache) {
  scan();
  // Time 1700000900 makes beta the newest, so every result starts with it.
  write_note(vault() / "notes" / "beta.md", "# Beta concurrent\n", 1700000900);
  std::vector<Entries> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) {
    threads.emplace_back([this, &result] {
      auto scanned = scan_vault_with_cache(vault());
      // A failed scan leaves its result empty, and the title check below then fails.
      if (scanned) result = std::move(*scanned);
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) {
    EXPECT_EQ(titles(result), (std::vector<std::string>{"Beta concurrent", "Alpha", "Gamma"}));
  }
  EXPECT_EQ(titles(stored().entries), (std::vector<std::string>{"Beta concurrent", "Alpha", "Gamma"}));
  // After the races, only the cache file remains in the folder: no lock or temporary file is left
  // behind.
  EXPECT_EQ(cache_folder_names(), std::vector<std::string>{cache_file().filename().string()});
}

}  // namespace
}  // namespace brelto::vault::cache
