#pragma once
// Typed application state, each value behind its own lock. A lock whose
// holder left by an exception is marked poisoned, so the next holder can
// tell that the value may be half-changed and decide what to do.

#include <exception>
#include <mutex>
#include <string_view>
#include <utility>

namespace brelto::platform {

template <class T>
class Managed;

template <class T>
class StateGuard {
 public:
  StateGuard(StateGuard&& other) noexcept
      : owner_(std::exchange(other.owner_, nullptr)),
        lock_(std::move(other.lock_)),
        exceptions_at_entry_(other.exceptions_at_entry_) {}
  StateGuard(const StateGuard&) = delete;
  StateGuard& operator=(const StateGuard&) = delete;
  StateGuard& operator=(StateGuard&&) = delete;

  ~StateGuard() {
    if (owner_ && std::uncaught_exceptions() > exceptions_at_entry_) owner_->poisoned_ = true;
  }

  T& operator*() { return owner_->value_; }
  T* operator->() { return &owner_->value_; }

  // True when an earlier holder left by an exception.
  bool poisoned() const { return was_poisoned_; }
  // Takes the value as sound again.
  void clear_poison() {
    owner_->poisoned_ = false;
    was_poisoned_ = false;
  }

 private:
  friend class Managed<T>;
  explicit StateGuard(Managed<T>& owner)
      : owner_(&owner), lock_(owner.mutex_), exceptions_at_entry_(std::uncaught_exceptions()),
        was_poisoned_(owner.poisoned_) {}

  Managed<T>* owner_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_at_entry_;
  bool was_poisoned_ = false;
};

template <class T>
class Managed {
 public:
  explicit Managed(T initial) : value_(std::move(initial)) {}
  Managed(const Managed&) = delete;
  Managed& operator=(const Managed&) = delete;

  StateGuard<T> lock() { return StateGuard<T>(*this); }

 private:
  friend class StateGuard<T>;
  std::mutex mutex_;
  T value_;
  bool poisoned_ = false;
};

}  // namespace brelto::platform
