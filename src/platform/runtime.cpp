/*
 * Runs jobs on three kinds of executors: an EventLoop served by whatever thread calls run(),
 * ThreadPools whose workers take jobs from one shared queue and can grow up to a limit, and
 * standalone named threads. All of them run jobs through run_guarded, which catches any exception,
 * so a throwing job does not end the thread serving it. Each queue is guarded by a mutex and a
 * condition variable. Jobs run with the lock released, so a job may post or spawn more work.
 */
#include "platform/runtime.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "log/log.hpp"

namespace brelto::platform {

namespace {
constexpr std::string_view kTarget = "brelto_platform::runtime";

void name_current_thread(const std::string& name) {
  // The kernel keeps 15 bytes of a thread name.
  std::string shortened = name.substr(0, 15);
  pthread_setname_np(pthread_self(), shortened.c_str());
}
}  // namespace

std::optional<std::string> run_guarded(const Job& job, std::string_view what) {
  try {
    // Returns nullopt on success; otherwise the exception text, or "unknown exception" for a
    // non-standard exception.
    job();
    return std::nullopt;
  } catch (const std::exception& error) {
    log::error(kTarget, "{} panicked: {}", what, error.what());
    return std::string(error.what());
  } catch (...) {
    log::error(kTarget, "{} panicked", what);
    return std::string("unknown exception");
  }
}

// ---- EventLoop ------------------------------------------------------------

void EventLoop::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void EventLoop::post_after(std::chrono::milliseconds delay, Job job) {
  {
    std::lock_guard lock(mutex_);
    // The sequence number breaks ties, so timers with the same due time fire in the order they
    // were posted.
    timers_.push_back({std::chrono::steady_clock::now() + delay, timer_sequence_++, std::move(job)});
  }
  wake_.notify_one();
}

int EventLoop::run() {
  std::unique_lock lock(mutex_);
  loop_thread_ = std::this_thread::get_id();
  running_ = true;
  // The mutex is held except while a job runs and while waiting. One job runs per pass, then quit
  // is checked again, so quit() takes effect after the current job and jobs still queued stay for
  // a later run().
  while (!quit_code_) {
    // Due timers first, in the order they fell due.
    auto now = std::chrono::steady_clock::now();
    // Linear scan for the earliest timer; a due timer runs before any queued job.
    auto due = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
      return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
    });
    if (due != timers_.end() && due->due <= now) {
      Job job = std::move(due->job);
      timers_.erase(due);
      lock.unlock();
      run_guarded(job, "event loop timer");
      lock.lock();
      continue;
    }
    if (!jobs_.empty()) {
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      run_guarded(job, "event loop job");
      lock.lock();
      continue;
    }
    if (due != timers_.end()) {
      // Spurious or early wakeups just lead to another pass.
      wake_.wait_until(lock, due->due);
    } else {
      wake_.wait(lock);
    }
  }
  running_ = false;
  int code = *quit_code_;
  // Clearing the code lets run() be called again later.
  quit_code_.reset();
  return code;
}

void EventLoop::quit(int code) {
  {
    std::lock_guard lock(mutex_);
    // The first code given wins; later calls only wake the loop again.
    if (!quit_code_) quit_code_ = code;
  }
  wake_.notify_all();
}

bool EventLoop::on_loop_thread() const {
  std::lock_guard lock(mutex_);
  return running_ && loop_thread_ == std::this_thread::get_id();
}

// ---- ThreadPool -----------------------------------------------------------

ThreadPool::ThreadPool(Options options) : options_(std::move(options)) {
  // max_threads is raised to min_threads, so min_threads workers always start.
  options_.max_threads = std::max(options_.max_threads, options_.min_threads);
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < options_.min_threads; ++i) start_thread_locked();
}

ThreadPool::~ThreadPool() { shutdown(); }

// Must be called with mutex_ held, since threads_ is shared with shutdown().
void ThreadPool::start_thread_locked() {
  threads_.emplace_back([this] { worker_main(); });
}

void ThreadPool::spawn(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(job));
    // A thread is added only when queued jobs outnumber idle workers: with 2 idle and 3 queued,
    // one more starts, up to max_threads.
    if (idle_ < queue_.size() && threads_.size() < options_.max_threads) start_thread_locked();
  }
  wake_.notify_one();
}

void ThreadPool::worker_main() {
  name_current_thread(options_.name);
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    // Stopping ends the worker even if jobs are still queued.
    if (stopping_) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    run_guarded(job, options_.name);
    job = nullptr;  // release captures outside the lock
    lock.lock();
  }
}

void ThreadPool::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // A second call after the threads have been taken returns at once.
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
    queue_.clear();
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (auto& thread : threads) {
    // A worker that calls shutdown from its own job is detached instead of joined, since a thread
    // cannot join itself. The others are joined outside the lock so they can take the mutex to
    // exit.
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
    } else {
      thread.join();
    }
  }
}

// ---- Runtime --------------------------------------------------------------

namespace {
std::size_t default_workers() {
  unsigned cores = std::thread::hardware_concurrency();
  // Falls back to 2 when the core count is unknown (0), and never goes below 2.
  return std::max<std::size_t>(2, cores == 0 ? 2 : cores);
}
}  // namespace

Runtime::Runtime() : Runtime(Options{}) {}

// The async pool has a fixed size (min equals max). The blocking pool starts with no threads and
// grows on demand up to blocking_max, at least 1.
Runtime::Runtime(Options options)
    : async_({"brelto-async", options.async_workers ? options.async_workers : default_workers(),
              options.async_workers ? options.async_workers : default_workers()}),
      blocking_({"brelto-blocking", 0, std::max<std::size_t>(1, options.blocking_max)}) {}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
  // Only the two pools are stopped; the event loop is left as it is.
  async_.shutdown();
  blocking_.shutdown();
}

// ---- named threads --------------------------------------------------------

Result<std::thread> start_named_thread(const std::string& name, Job body) {
  try {
    // The thread copies the name and takes ownership of the body. std::thread throws
    // std::system_error when it cannot create a thread, and that is returned as a failed Result.
    return std::thread([name, body = std::move(body)] {
      name_current_thread(name);
      run_guarded(body, name);
    });
  } catch (const std::system_error& error) {
    return fail(std::string(error.what()));
  }
}

std::optional<std::string> spawn_detached_thread(const std::string& name, Job body) {
  auto thread = start_named_thread(name, std::move(body));
  // Gives the creation error text; otherwise the thread is detached and nullopt is returned.
  if (!thread) return std::move(thread).error();
  thread->detach();
  return std::nullopt;
}

}  // namespace brelto::platform
