// The changed-path registry.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "vault/cache/dirty_paths.hpp"

namespace brelto::vault::cache {
namespace {

using Paths = std::vector<std::filesystem::path>;

// The registry is process-wide state keyed by vault folder, so each test marks under its own vault
// path and no key from one test can show up in another's take.
TEST(DirtyPaths, EmptyMarkCreatesNothing) {
  mark_cache_paths_dirty("/reg/empty", Paths{});
  EXPECT_TRUE(take_dirty_cache_paths("/reg/empty").empty());
}

// Six paths give five keys. Each is made relative to the vault, a backslash becomes a forward
// slash, and letters are lower-cased beyond ASCII too. So "/reg/v/A.MD" folds to "a.md" and shares
// the key of "/reg/v/a.md".
TEST(DirtyPaths, KeysAreRelativeAndLowerCased) {
  mark_cache_paths_dirty("/reg/v", Paths{"/reg/v/a.md", "/reg/v/A.MD", "/reg/v/sub/b.md", "/reg/v/Notes\\Ideas.md",
                                         "/reg/v/ÄÖ/Ünï.md", "/reg/v/ΟΔΟΣ/x.md"});
  EXPECT_EQ(take_dirty_cache_paths("/reg/v"),
            (DirtyKeys{"a.md", "sub/b.md", "notes/ideas.md", "äö/ünï.md", "οδος/x.md"}));
}

TEST(DirtyPaths, PathOutsideStillCreatesTheVaultsRecord) {
  mark_cache_paths_dirty("/reg/out", Paths{"/elsewhere/a.md"});
  EXPECT_TRUE(take_dirty_cache_paths("/reg/out").empty());
  // A path equal to the vault folder has the empty key.
  mark_cache_paths_dirty("/reg/out", Paths{"/reg/out"});
  EXPECT_EQ(take_dirty_cache_paths("/reg/out"), DirtyKeys{""});
}

// Both spellings of the vault name one record, and the second mark passes strings rather than
// paths, so marks made under either spelling are taken together.
TEST(DirtyPaths, VaultPathsDifferingInSeparatorsShareOneRecord) {
  mark_cache_paths_dirty("C:\\V", Paths{"C:\\V\\a.md"});
  mark_cache_paths_dirty("C:/V/", std::vector<std::string>{"C:/V/b.md"});
  EXPECT_EQ(take_dirty_cache_paths("C:/V"), (DirtyKeys{"a.md", "b.md"}));
}

TEST(DirtyPaths, TakeEmptiesTheRecord) {
  mark_cache_paths_dirty("/reg/twice", Paths{"/reg/twice/a.md"});
  EXPECT_EQ(take_dirty_cache_paths("/reg/twice"), DirtyKeys{"a.md"});
  EXPECT_TRUE(take_dirty_cache_paths("/reg/twice").empty());
}

TEST(DirtyPaths, VaultsAreKeptApart) {
  mark_cache_paths_dirty("/reg/a", Paths{"/reg/a/x.md"});
  EXPECT_TRUE(take_dirty_cache_paths("/reg/b").empty());
  EXPECT_EQ(take_dirty_cache_paths("/reg/a"), DirtyKeys{"x.md"});
}

TEST(DirtyPaths, ConcurrentMarksAreAllKept) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        mark_cache_paths_dirty("/reg/busy", Paths{"/reg/busy/" + std::to_string(t) + "-" + std::to_string(i) + ".md"});
      }
    });
  }
  DirtyKeys taken;
  // Takes run while four threads mark 200 distinct names each, and the last take after join
  // collects what is left; 800 keys in all shows no mark is lost between a take and a concurrent
  // mark.
  for (int round = 0; round < 50; ++round) taken.merge(take_dirty_cache_paths("/reg/busy"));
  for (auto& thread : threads) thread.join();
  taken.merge(take_dirty_cache_paths("/reg/busy"));
  EXPECT_EQ(taken.size(), 800u);
}

}  // namespace
}  // namespace brelto::vault::cache
