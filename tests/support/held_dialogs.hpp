#pragma once
// Dialogs a test app keeps open until the test answers them, on a thread of
// the test as a dialog thread would: what each asked for, and the callbacks
// still waiting for an answer, oldest first.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dialogs.hpp"

namespace brelto::test_support {

template <class Dialog>
class HeldDialogs {
 public:
  void show(Dialog dialog, platform::OpenFileCallback done) {
    std::lock_guard lock(mutex_);
    shown_.push_back(std::move(dialog));
    open_.push_back(std::move(done));
    changed_.notify_all();
  }
  // Waits for the next open dialog and answers it from another thread.
  void answer(platform::OpenFileAnswer answer) {
    platform::OpenFileCallback done;
    {
      std::unique_lock lock(mutex_);
      ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(10), [&] { return !open_.empty(); }))
          << "no dialog was shown";
      done = std::move(open_.front());
      open_.pop_front();
    }
    std::thread([done = std::move(done), answer = std::move(answer)] { done(answer); }).join();
  }
  // True once `count` dialogs are open at the same time.
  bool wait_open(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return open_.size() >= count; });
  }
  std::vector<Dialog> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Dialog> shown_;
  std::deque<platform::OpenFileCallback> open_;
};

}  // namespace brelto::test_support
