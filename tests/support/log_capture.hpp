#pragma once
// Keeping what the code under test logs: a recording sink installed at
// trace level for the life of a ScopedLogCapture.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "log/log.hpp"

namespace brelto::test_support {

struct LogRecord {
  log::Level level;
  std::string target;
  std::string message;
  bool operator==(const LogRecord&) const = default;
};

class RecordingSink final : public log::Sink {
 public:
  void write(log::Level level, std::string_view target, std::string_view message) override {
    std::lock_guard lock(mutex_);
    records_.push_back({level, std::string(target), std::string(message)});
  }
  std::vector<LogRecord> records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }
  // The records so far, forgetting them.
  std::vector<LogRecord> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(records_, {});
  }

 private:
  mutable std::mutex mutex_;
  std::vector<LogRecord> records_;
};

class ScopedLogCapture {
 public:
  ScopedLogCapture() {
    log::install_sink(sink_);
    log::set_global_level(log::Level::Trace);
  }
  ~ScopedLogCapture() {
    log::install_sink(nullptr);
    log::set_global_level(log::Level::Off);
  }
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  std::vector<LogRecord> records() const { return sink_->records(); }
  std::vector<LogRecord> take() { return sink_->take(); }

  // The messages logged under `target`, in order.
  std::vector<std::string> messages(std::string_view target) const {
    std::vector<std::string> found;
    for (const auto& record : sink_->records()) {
      if (record.target == target) found.push_back(record.message);
    }
    return found;
  }

 private:
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
};

}  // namespace brelto::test_support
