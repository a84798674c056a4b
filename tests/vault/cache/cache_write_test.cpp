// The cache writer: de-duplication, order, the fingerprint expectation, the
// lock, and what is left on disk when a write is skipped or fails.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cache_test_support.hpp"
#include "vault/cache/cache_read.hpp"
#include "vault/cache/cache_write.hpp"
#include "vault/cache/vault_cache_path.hpp"
#include "vault/cache/write_lock.hpp"

namespace brelto::vault::cache {
namespace {

namespace fs = std::filesystem;
using test_support::read_text_file;
using testing::CacheSandbox;
using testing::identity_of;
using testing::ScopedLogCapture;
using testing::titles;
using vault::VaultEntry;

// Builds an entry whose file name is the last component of its path and whose title falls back to
// that name when none is given, so order checks can compare titles against file names.
VaultEntry entry(std::string path, std::optional<std::uint64_t> modified, std::string title = "") {
  VaultEntry e;
  e.path = std::move(path);
  e.filename = fs::path(e.path).filename().string();
  e.title = title.empty() ? e.filename : std::move(title);
  e.modified_at = modified;
  return e;
}

// Each test gets a fresh sandbox, so the cache folder starts empty and the vault starts with no
// cache file.
class CacheWrite : public ::testing::Test {
 protected:
  fs::path vault() const { return sandbox_.vault(); }
  fs::path cache_file() const { return vault_cache_path(vault()); }
  std::string in_vault(std::string_view relative) const { return (vault() / relative).string(); }

  // Sorted listing of the whole cache folder; tests compare it with the cache file name alone to
  // show that no lock or temporary file is left behind.
  std::vector<std::string> cache_folder_names() const {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(sandbox_.cache_dir())) names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  CacheSandbox sandbox_;
};

// The backslash and slash spellings of a/b give one key, so the later "second a/b" is dropped even
// though it is newer (7 against 5). The survivors are then sorted newest first: 9, 8, 5, 2, 1.
TEST_F(CacheWrite, RepeatedKeysKeepTheFirstEntry) {
  const std::vector<VaultEntry> given = {
      entry(in_vault("a\\b.md"), 5, "first a/b"), entry(in_vault("A/Note.md"), 9, "first note"),
      entry(in_vault("a/b.md"), 7, "second a/b"), entry(in_vault("a/note.md"), 8, "second note"),
      entry("/elsewhere/X.md", 1, "outside"),     entry("/ELSEWHERE/x.md/", 2, "outside again")};
  // The third argument is the stamp table and the fourth the fingerprint expected on disk; nullopt
  // means no cache file is expected. The returned entries are what was stored.
  auto stored = write_vault_cache(vault(), given, {}, std::nullopt);
  // The sandbox tells letter case apart: only the two spellings of a/b repeat.
  EXPECT_EQ(titles(stored),
            (std::vector<std::string>{"first note", "second note", "first a/b", "outside again", "outside"}));
  // Reading the file back proves that the returned list is exactly what was written.
  auto read = read_vault_cache(vault());
  ASSERT_EQ(read.kind, CacheReadOutcome::Kind::Loaded);
  EXPECT_EQ(read.cache.entries, stored);
}

// A hard link under the swapped name makes the probe take the vault for one
// whose file system folds letter case.
TEST_F(CacheWrite, RepeatedKeysFoldLetterCaseWhereTheVaultDoes) {
  test_support::write_text_file(vault() / "Probe.md", "x");
  fs::create_hard_link(vault() / "Probe.md", vault() / "pROBE.MD");
  const std::vector<VaultEntry> given = {
      entry(in_vault("a\\b.md"), 5, "first a/b"), entry(in_vault("A/Note.md"), 9, "first note"),
      entry(in_vault("a/b.md"), 7, "second a/b"), entry(in_vault("a/note.md"), 8, "second note"),
      entry("/elsewhere/X.md", 1, "outside"),     entry("/ELSEWHERE/x.md/", 2, "outside again")};
  // With case folded, A/Note.md meets a/note.md and the two outside paths meet each other,
  // trailing slash and all. The first of each pair is kept, which leaves times 9, 5 and 1.
  EXPECT_EQ(titles(write_vault_cache(vault(), given, {}, std::nullopt)),
            (std::vector<std::string>{"first note", "first a/b", "outside"}));
}

// Dated entries come newest first. The two entries dated 5 keep their given order (tie1, then
// tie2), and the undated ones follow at the end in their given order.
TEST_F(CacheWrite, NewestFirstUndatedLastTiesInGivenOrder) {
  const std::vector<VaultEntry> given = {entry(in_vault("n1.md"), std::nullopt), entry(in_vault("old.md"), 1),
                                         entry(in_vault("tie1.md"), 5),         entry(in_vault("n2.md"), std::nullopt),
                                         entry(in_vault("new.md"), 9),          entry(in_vault("tie2.md"), 5)};
  EXPECT_EQ(titles(write_vault_cache(vault(), given, {}, std::nullopt)),
            (std::vector<std::string>{"new.md", "tie1.md", "tie2.md", "old.md", "n1.md", "n2.md"}));
}

TEST_F(CacheWrite, ExpectationDecidesWhetherTheFileIsReplaced) {
  ScopedLogCapture logs;
  const std::vector<VaultEntry> one = {entry(in_vault("one.md"), 1)};
  const std::vector<VaultEntry> two = {entry(in_vault("two.md"), 2)};
  const std::string skipped = "Skipped replacing cache " + cache_file().string() +
                              " because another scan refreshed it first";

  // A fingerprint expected, but no file: skipped.
  EXPECT_EQ(write_vault_cache(vault(), one, {}, CacheFingerprint{1, 2}), one);
  EXPECT_FALSE(fs::exists(cache_file()));
  EXPECT_EQ(logs.cache_messages(), std::vector<std::string>{skipped});

  // No file expected and none there: written.
  write_vault_cache(vault(), one, {}, std::nullopt);
  const std::string first_bytes = read_text_file(cache_file());
  ASSERT_FALSE(first_bytes.empty());

  // No file expected, but one appeared: skipped, unchanged.
  EXPECT_EQ(write_vault_cache(vault(), two, {}, std::nullopt), two);
  EXPECT_EQ(read_text_file(cache_file()), first_bytes);

  // A fingerprint of other bytes: skipped.
  write_vault_cache(vault(), two, {}, cache_fingerprint(first_bytes + " "));
  EXPECT_EQ(read_text_file(cache_file()), first_bytes);

  // The fingerprint of the bytes on disk: replaced.
  write_vault_cache(vault(), two, {}, cache_fingerprint(first_bytes));
  auto read = read_vault_cache(vault());
  ASSERT_EQ(read.kind, CacheReadOutcome::Kind::Loaded);
  EXPECT_EQ(read.cache.entries, two);
  // Only the three skips are logged; the successful replacement adds no message.
  EXPECT_EQ(logs.cache_messages(), (std::vector<std::string>{skipped, skipped, skipped}));
  EXPECT_EQ(cache_folder_names(), std::vector<std::string>{cache_file().filename().string()});
}

TEST_F(CacheWrite, BusyLockSkipsTheWrite) {
  ScopedLogCapture logs;
  // `other` holds the lock for the whole test, so the writer below finds it busy.
  LockAttempt other = lock_cache_for_write(cache_file());
  ASSERT_EQ(other.kind, LockAttempt::Kind::Acquired);
  const std::vector<VaultEntry> one = {entry(in_vault("one.md"), 1)};
  EXPECT_EQ(write_vault_cache(vault(), one, {}, std::nullopt), one);
  EXPECT_FALSE(fs::exists(cache_file()));
  EXPECT_EQ(logs.cache_messages(),
            std::vector<std::string>{"Skipped replacing cache " + cache_file().string() +
                                     " because another writer is active"});
  EXPECT_TRUE(fs::exists(cache_lock_path(cache_file()))) << "the other writer's lock stays";
}

TEST_F(CacheWrite, WrittenFileReleasesTheLockAndLeavesNoTemporaryFile) {
  // The stamp table maps a relative key to a stamp. After a successful write the folder holds only
  // the cache file: no lock file and no temporary file remain.
  write_vault_cache(vault(), {entry(in_vault("one.md"), 1)}, {{"one.md", {1, 2}}}, std::nullopt);
  EXPECT_EQ(cache_folder_names(), std::vector<std::string>{cache_file().filename().string()});
}

TEST_F(CacheWrite, UnreadableCurrentFileIsLoggedAndLeftAlone) {
  ScopedLogCapture logs;
  // A directory at the cache path makes reading the current file fail with EISDIR.
  fs::create_directories(cache_file());
  write_vault_cache(vault(), {entry(in_vault("one.md"), 1)}, {}, std::nullopt);
  EXPECT_TRUE(fs::is_directory(cache_file()));
  EXPECT_EQ(logs.cache_messages(),
            std::vector<std::string>{"Failed to read cache " + cache_file().string() + ": Is a directory"});
  // The writer leaves no lock file behind after giving up on the read.
  EXPECT_FALSE(fs::exists(cache_lock_path(cache_file())));
}

TEST_F(CacheWrite, CacheFolderThatCannotBeMadeIsLogged) {
  ScopedLogCapture logs;
  // A plain file where the cache folder should be makes creating the folder fail. The message ends
  // with system error text, so only its prefix is checked.
  test_support::write_text_file(sandbox_.cache_dir(), "not a folder");
  const std::vector<VaultEntry> one = {entry(in_vault("one.md"), 1)};
  EXPECT_EQ(write_vault_cache(vault(), one, {}, std::nullopt), one);
  ASSERT_EQ(logs.cache_messages().size(), 1u);
  EXPECT_TRUE(logs.cache_messages()[0].starts_with("Failed to create cache directory " +
                                                   sandbox_.cache_dir().string() + ": "))
      << logs.cache_messages()[0];
}

TEST_F(CacheWrite, TextThatIsNotUtf8NeverReplacesAReadableFile) {
  write_vault_cache(vault(), {entry(in_vault("one.md"), 1)}, {}, std::nullopt);
  const auto before = identity_of(cache_file());
  const std::string bytes = read_text_file(cache_file());
  ScopedLogCapture logs;
  // The fingerprint matches the file on disk, so only the failed serialization of "\xff" stops the
  // replacement.
  write_vault_cache(vault(), {entry(in_vault("bad\xff.md"), 1)}, {}, cache_fingerprint(bytes));
  // Device, inode, time and size are all unchanged, so the old file was not replaced.
  EXPECT_EQ(identity_of(cache_file()), before);
  EXPECT_EQ(logs.cache_messages(),
            std::vector<std::string>{"Failed to serialize cache " + cache_file().string() +
                                     ": a text is not valid UTF-8"});
}

}  // namespace
}  // namespace brelto::vault::cache
