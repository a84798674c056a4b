// Moving a legacy in-vault cache file out of the vault.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cache_test_support.hpp"
#include "support/git_repo.hpp"
#include "vault/cache/legacy_cache.hpp"
#include "vault/cache/vault_cache_path.hpp"

namespace brelto::vault::cache {
namespace {

namespace fs = std::filesystem;
using test_support::read_text_file;
using test_support::write_text_file;
using testing::CacheSandbox;

// Valid UTF-8 JSON, compared byte for byte with what lands in the cache folder.
constexpr std::string_view legacy_text = R"({"version":15,"entries":[]})";

class LegacyCache : public ::testing::Test {
 protected:
  // The legacy file sits inside the vault under a fixed name, while cache_file() is wherever
  // vault_cache_path puts the vault's cache.
  fs::path legacy() const { return sandbox_.vault() / ".brelto-cache.json"; }
  fs::path cache_file() const { return vault_cache_path(sandbox_.vault()); }

  CacheSandbox sandbox_;
};

TEST_F(LegacyCache, CopiedWhenTheVaultHasNoCacheAndDeletedFromTheVault) {
  write_text_file(legacy(), legacy_text);
  migrate_legacy_vault_cache(sandbox_.vault());
  EXPECT_EQ(read_text_file(cache_file()), legacy_text);
  EXPECT_FALSE(fs::exists(legacy()));
  // Only the cache file is left in the cache folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(sandbox_.cache_dir()), fs::directory_iterator()), 1);
}

// An existing cache is kept as it is, yet the legacy file is still deleted from the vault.
TEST_F(LegacyCache, NotCopiedOverAnExistingCache) {
  write_text_file(cache_file(), "current");
  write_text_file(legacy(), legacy_text);
  migrate_legacy_vault_cache(sandbox_.vault());
  EXPECT_EQ(read_text_file(cache_file()), "current");
  EXPECT_FALSE(fs::exists(legacy()));
}

// The byte 0xff never occurs in UTF-8, so this text is not copied, but the legacy file is removed
// all the same.
TEST_F(LegacyCache, TextThatIsNotUtf8IsNotCopiedButStillDeleted) {
  write_text_file(legacy(), "{\"version\":\xff}");
  migrate_legacy_vault_cache(sandbox_.vault());
  EXPECT_FALSE(fs::exists(cache_file()));
  EXPECT_FALSE(fs::exists(legacy()));
}

// Only a file at that name counts as a legacy cache; running the migration twice shows a repeat
// neither removes the folder nor creates a cache.
TEST_F(LegacyCache, FolderOfThatNameIsNeitherCopiedNorDeleted) {
  fs::create_directories(legacy());
  migrate_legacy_vault_cache(sandbox_.vault());
  migrate_legacy_vault_cache(sandbox_.vault());
  EXPECT_TRUE(fs::is_directory(legacy()));
  EXPECT_FALSE(fs::exists(cache_file()));
}

// With nothing to migrate, not even the cache folder is created.
TEST_F(LegacyCache, NothingHappensWithoutALegacyFile) {
  migrate_legacy_vault_cache(sandbox_.vault());
  EXPECT_FALSE(fs::exists(sandbox_.cache_dir()));
}

TEST_F(LegacyCache, UntrackedInGit) {
  test_support::HermeticGitEnvironment git_env;
  test_support::GitRepo repo(sandbox_.vault());
  repo.write(".brelto-cache.json", legacy_text);
  repo.write("note.md", "# Note\n");
  repo.commit_all("with legacy cache");
  ASSERT_NE(repo.git({"ls-files"}).find(".brelto-cache.json"), std::string::npos);

  migrate_legacy_vault_cache(sandbox_.vault());
  // The file was committed, so ls-files listing only note.md shows the migration takes it out of
  // the git index as well as the working tree.
  EXPECT_EQ(repo.git({"ls-files"}), "note.md\n");
  EXPECT_FALSE(fs::exists(legacy()));
  EXPECT_EQ(read_text_file(cache_file()), legacy_text);
}

}  // namespace
}  // namespace brelto::vault::cache
