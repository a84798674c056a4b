/*
 * Checks parallel_for, which splits a count of items into pieces [begin, end) and hands each piece
 * to a callback on several threads. The first test counts every item's visits in atomics and
 * records the largest piece, so it can require each item exactly once and no piece longer than the
 * grain. The second test shows that a throw is rethrown to the caller only after all threads have
 * stopped. The third test shows that files opened on helper threads are counted for the calling
 * thread.
 */
#include "base/parallel.hpp"

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "base/atomic_file.hpp"
#include "support/temp_folder.hpp"

namespace brelto {
namespace {

TEST(ParallelFor, EveryItemOnceInPiecesOfTheGrain) {
  struct Case {
    std::size_t count;
    std::size_t grain;
  };
  for (const Case c : {Case{0, 4}, Case{1, 4}, Case{7, 0}, Case{1000, 1}, Case{1000, 64}, Case{1000, 5000}}) {
    std::vector<std::atomic<int>> seen(c.count);
    std::atomic<std::size_t> largest{0};
    parallel_for(c.count, c.grain, [&](std::size_t begin, std::size_t end) {
      ASSERT_LT(begin, end);
      std::size_t size = end - begin;
      std::size_t was = largest.load();
      // This compare-exchange loop raises largest to size without losing a larger value that
      // another thread stores at the same time. On failure, was is reloaded, and the loop ends
      // once size no longer exceeds it.
      while (size > was && !largest.compare_exchange_weak(was, size)) {
      }
      for (std::size_t i = begin; i < end; ++i) seen[i].fetch_add(1);
    });
    for (std::size_t i = 0; i < c.count; ++i) ASSERT_EQ(seen[i].load(), 1) << c.count << "/" << c.grain << " item " << i;
    if (c.count > 0) {
      // A grain of 0 is compared as 1, so the case {7, 0} must run in one-item pieces.
      EXPECT_LE(largest.load(), std::max<std::size_t>(c.grain, 1));
    }
  }
}

TEST(ParallelFor, TheFirstFailureIsRethrownOnceEveryThreadStopped) {
  std::atomic<int> running{0};
  EXPECT_THROW(parallel_for(10000, 1,
                            [&](std::size_t begin, std::size_t) {
                              running.fetch_add(1);
                              if (begin == 3) throw std::runtime_error("piece 3");
                              running.fetch_sub(1);
                            }),
               std::runtime_error);
  // With grain 1, each piece is one item, and only begin == 3 skips the decrement. A count of 1
  // therefore shows that every other piece that started ran to its end before the throw left
  // parallel_for.
  EXPECT_EQ(running.load(), 1);  // only the throwing piece never finished
}

TEST(ParallelFor, FilesOpenedOnHelperThreadsCountForTheCaller) {
  test_support::TempFolder folder("brelto-parallel");
  const auto file = folder.path() / "note.md";
  {
    auto written = write_file_atomically(file, "text");
    ASSERT_TRUE(written.has_value());
  }
  const auto before = files_opened_for_reading().this_thread;
  parallel_for(64, 1, [&](std::size_t, std::size_t) { ASSERT_TRUE(read_file(file).has_value()); });
  EXPECT_EQ(files_opened_for_reading().this_thread - before, 64u);
}

}  // namespace
}  // namespace brelto
