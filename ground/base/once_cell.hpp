#pragma once
// A process-wide value set at most once: the first value given is kept for
// the life of the process, later attempts are ignored. Readers see nothing
// or the final value.

#include <atomic>
#include <mutex>
#include <optional>

namespace brelto {

template <class T>
class OnceCell {
 public:
  // Returns true when this call set the value.
  bool set(T value) {
    std::lock_guard lock(mutex_);
    if (ready_.load(std::memory_order_relaxed)) return false;
    value_.emplace(std::move(value));
    ready_.store(true, std::memory_order_release);
    return true;
  }

  std::optional<T> get() const {
    if (!ready_.load(std::memory_order_acquire)) return std::nullopt;
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  std::atomic<bool> ready_{false};
  std::optional<T> value_;
};

}  // namespace brelto
