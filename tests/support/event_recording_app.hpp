#pragma once
// An application handle that keeps the events sent to every web view (from
// any thread), so a test can wait for them; emits can be made to fail.
// Everything else is a BareApp's.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/bare_app.hpp"

namespace brelto::test_support {

struct EmittedEvent {
  std::string event;
  std::string payload;
  bool operator==(const EmittedEvent&) const = default;
};

class EventRecordingApp final : public BareApp {
 public:
  explicit EventRecordingApp(platform::KnownFolders paths = {}) : BareApp(std::move(paths)) {}

  Status emit_all(std::string_view event, std::string_view payload) override {
    std::lock_guard lock(mutex_);
    if (failing_) return fail("the page is gone");
    events_.push_back({std::string(event), std::string(payload)});
    changed_.notify_all();
    return {};
  }

  // Emits fail with "the page is gone" while set.
  void fail_emits(bool failing) {
    std::lock_guard lock(mutex_);
    failing_ = failing;
  }

  std::vector<EmittedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // Waits until `done` holds over the events so far (false after a minute,
  // a guard against a hang only).
  bool wait_for(const std::function<bool(const std::vector<EmittedEvent>&)>& done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return done(events_); });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<EmittedEvent> events_;
  bool failing_ = false;
};

}  // namespace brelto::test_support
