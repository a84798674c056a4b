#include "base/parallel.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "base/atomic_file.hpp"

namespace brelto {

namespace {

// One call of parallel_for: its pieces are handed out by `next`; the call
// returns once `done` reaches `pieces`.
struct Job {
  const std::function<void(std::size_t, std::size_t)>* chunk = nullptr;
  std::size_t count = 0;
  std::size_t grain = 1;
  std::size_t pieces = 0;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::atomic<bool> failed{false};
  std::atomic<std::uint64_t> helper_reads{0};
  std::mutex lock;  // guards first_error and the wait for `done`
  std::condition_variable finished;
  std::exception_ptr first_error;

  // Runs pieces until none is left to hand out. Skipped pieces count as
  // done, so the caller never waits for a piece that will not run. A helper
  // adds the files a piece opened before the piece counts as done, so the
  // caller's count is whole once the last piece is.
  void work(bool on_helper) {
    for (;;) {
      const std::size_t piece = next.fetch_add(1, std::memory_order_relaxed);
      if (piece >= pieces) return;
      if (!failed.load(std::memory_order_relaxed)) {
        const std::size_t begin = piece * grain;
        const std::uint64_t opened = on_helper ? files_opened_for_reading().this_thread : 0;
        try {
          (*chunk)(begin, std::min(count, begin + grain));
        } catch (...) {
          std::lock_guard guard(lock);
          if (!first_error) first_error = std::current_exception();
          failed.store(true, std::memory_order_relaxed);
        }
        if (on_helper) {
          helper_reads.fetch_add(files_opened_for_reading().this_thread - opened, std::memory_order_relaxed);
        }
      }
      if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == pieces) {
        std::lock_guard guard(lock);
        finished.notify_all();
      }
    }
  }

  bool has_pieces_left() const { return next.load(std::memory_order_relaxed) < pieces; }
};

// Threads kept for the life of the process, so that each pass does not pay
// for starting threads and for their fresh allocator arenas. Calls from
// several threads at once share them: each caller works on its own job as
// well, so a call always finishes even when every helper is busy elsewhere
// (or when a piece itself calls parallel_for).
class WorkerPool {
 public:
  static WorkerPool& instance() {
    static WorkerPool* const pool = new WorkerPool(parallel_workers() - 1);  // never joined: lives to exit
    return *pool;
  }

  void offer(const std::shared_ptr<Job>& job) {
    {
      std::lock_guard guard(lock_);
      jobs_.push_back(job);
    }
    wake_.notify_all();
  }

 private:
  explicit WorkerPool(std::size_t helpers) {
    for (std::size_t i = 0; i < helpers; ++i) std::thread([this] { serve(); }).detach();
  }

  void serve() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock guard(lock_);
        wake_.wait(guard, [&] {
          while (!jobs_.empty() && !jobs_.front()->has_pieces_left()) jobs_.pop_front();
          return !jobs_.empty();
        });
        job = jobs_.front();
      }
      job->work(true);
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Job>> jobs_;
};

}  // namespace

std::size_t parallel_workers() {
  static const std::size_t workers = [] {
    std::size_t cores = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<std::size_t>(CPU_COUNT(&set));
    if (cores == 0) cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores, 1, 16);
  }();
  return workers;
}

void parallel_for(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& chunk) {
  if (count == 0) return;
  grain = std::max<std::size_t>(grain, 1);
  const std::size_t pieces = (count + grain - 1) / grain;
  if (pieces == 1 || parallel_workers() == 1) {
    chunk(0, count);
    return;
  }

  auto job = std::make_shared<Job>();
  job->chunk = &chunk;
  job->count = count;
  job->grain = grain;
  job->pieces = pieces;
  WorkerPool::instance().offer(job);
  job->work(false);
  {
    std::unique_lock guard(job->lock);
    job->finished.wait(guard, [&] { return job->done.load(std::memory_order_acquire) == pieces; });
  }
  detail::count_reads_on_this_thread(job->helper_reads.load(std::memory_order_relaxed));
  if (job->first_error) std::rethrow_exception(job->first_error);
}

}  // namespace brelto
