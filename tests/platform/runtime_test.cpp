/*
 * Tests the runtime pieces: the ordering and quit code of an EventLoop, ThreadPool growth and
 * shutdown, and the naming of a detached thread. Each test builds its own loop or pool and waits
 * on futures or promises, never on bare sleeps, before checking results.
 */
#include "platform/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>

namespace brelto::platform {
namespace {

using namespace std::chrono_literals;

TEST(EventLoop, RunsJobsAndDueTimersInOrderThenQuits) {
  EventLoop loop;
  std::vector<int> seen;
  // Delays far above a loaded machine's scheduling gaps: a due timer runs
  // before a waiting job, so a timer already due when the loop starts would
  // come first.
  loop.post_after(300ms, [&] { seen.push_back(3); });
  loop.post_after(150ms, [&] { seen.push_back(2); });
  loop.post([&] { seen.push_back(1); });
  // quit(7), called from a timer on the loop thread, becomes the return value of run. After run
  // returns, the test thread is not the loop thread.
  loop.post_after(450ms, [&] {
    EXPECT_TRUE(loop.on_loop_thread());
    loop.quit(7);
  });
  EXPECT_EQ(loop.run(), 7);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(loop.on_loop_thread());
}

TEST(EventLoop, AnExceptionInAJobDoesNotStopTheLoop) {
  EventLoop loop;
  bool after = false;
  // The loop catches the throw. The only visible sign is that the next job still runs and run
  // returns normally.
  loop.post([] { throw std::runtime_error("job failed"); });
  loop.post([&] {
    after = true;
    loop.quit(0);
  });
  EXPECT_EQ(loop.run(), 0);
  EXPECT_TRUE(after);
}

TEST(ThreadPool, BlockingPoolGrowsSoBlockedJobsDoNotStarveOthers) {
  // Four jobs block on one shared future. The fifth must still run within 5s, which only works if
  // the pool adds threads beyond the blocked ones.
  ThreadPool pool({"test-blocking", 0, 8});
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started{0};
  for (int i = 0; i < 4; ++i) {
    // released is captured by value, so each job waits on its own shared_future copy.
    pool.spawn([&, released] {
      ++started;
      released.wait();
    });
  }
  std::promise<void> other;
  pool.spawn([&] { other.set_value(); });
  EXPECT_EQ(other.get_future().wait_for(5s), std::future_status::ready);
  release.set_value();
  pool.shutdown();
  EXPECT_EQ(started.load(), 4);
}

TEST(ThreadPool, ShutdownJoinsRunningJobsAndDropsQueuedOnes) {
  // The first job reports that it is running before the second is queued. At shutdown one job is
  // therefore mid-sleep and the other is still waiting. Shutdown must wait out the 50ms and drop
  // the waiting job.
  ThreadPool pool({"test-async", 1, 1});
  std::atomic<bool> finished{false};
  std::atomic<bool> queued_ran{false};
  std::promise<void> running;
  pool.spawn([&] {
    running.set_value();
    std::this_thread::sleep_for(50ms);
    finished = true;
  });
  running.get_future().wait();
  pool.spawn([&] { queued_ran = true; });
  pool.shutdown();
  EXPECT_TRUE(finished.load());
  EXPECT_FALSE(queued_ran.load());
}

TEST(NamedThread, RunsTheBodyUnderItsName) {
  std::promise<std::string> name;
  // A falsy error means the thread was started.
  auto error = spawn_detached_thread("brelto-startup-tasks", [&] {
    // The zeroed buffer keeps the name terminated if the call fails.
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name.set_value(buffer);
  });
  ASSERT_FALSE(error);
  // The kernel keeps the first 15 bytes.
  EXPECT_EQ(name.get_future().get(), "brelto-startup-");
}

}  // namespace
}  // namespace brelto::platform
