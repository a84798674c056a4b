#pragma once
// The three executors of the process: the event loop on the main thread,
// the async worker pool for command tasks, and the blocking pool for file,
// process and network work. An exception that escapes a job is caught and
// logged; it never takes the process down.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/result.hpp"

namespace brelto::platform {

using Job = std::function<void()>;

// Runs `job`, turning an escaping exception into a logged error. Returns
// the exception's text when one escaped.
std::optional<std::string> run_guarded(const Job& job, std::string_view what);

// A queue served by the thread that calls run(); post() may be called from
// any thread. Timers fire on the loop thread too.
class EventLoop {
 public:
  void post(Job job);
  void post_after(std::chrono::milliseconds delay, Job job);

  // Serves jobs until quit(); returns the code given to quit().
  int run();
  void quit(int code);

  bool on_loop_thread() const;

 private:
  struct Timer {
    std::chrono::steady_clock::time_point due;
    std::uint64_t sequence;
    Job job;
  };

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::vector<Timer> timers_;
  std::uint64_t timer_sequence_ = 0;
  std::optional<int> quit_code_;
  std::thread::id loop_thread_;
  bool running_ = false;
};

// A pool of threads serving one queue. With `max_threads` above
// `min_threads` the pool grows, one thread at a time, whenever a job
// arrives while every thread is busy.
class ThreadPool {
 public:
  struct Options {
    std::string name;
    std::size_t min_threads = 1;
    std::size_t max_threads = 1;
  };

  explicit ThreadPool(Options options);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void spawn(Job job);
  // Stops taking jobs, lets running jobs finish and joins every thread.
  // Queued jobs that have not started are dropped.
  void shutdown();

 private:
  void start_thread_locked();
  void worker_main();

  Options options_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

class Runtime {
 public:
  struct Options {
    std::size_t async_workers = 0;      // 0: one per core, at least 2
    std::size_t blocking_max = 64;
  };

  Runtime();
  explicit Runtime(Options options);
  ~Runtime();

  EventLoop& loop() { return loop_; }
  // A task of the async runtime.
  void spawn(Job job) { async_.spawn(std::move(job)); }
  // Work that may block on a file, a child process or the network.
  void spawn_blocking(Job job) { blocking_.spawn(std::move(job)); }

  void shutdown();

 private:
  EventLoop loop_;
  ThreadPool async_;
  ThreadPool blocking_;
};

// Starts a detached thread named `name` (the first 15 bytes reach the OS).
// Returns the system error text when the thread cannot be created.
std::optional<std::string> spawn_detached_thread(const std::string& name, Job body);

// The same thread, joinable: the caller waits for it before what its body
// uses goes away. The system error text when it cannot be created.
Result<std::thread> start_named_thread(const std::string& name, Job body);

}  // namespace brelto::platform
