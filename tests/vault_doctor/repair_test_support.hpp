#pragma once
// Shared by the repair, journal, quarantine and sweep tests: a log sink
// that keeps what the doctor logs, note texts with runaway escapes, and a
// temp vault with a doctor root beside it.

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "log/log.hpp"
#include "support/temp_folder.hpp"

namespace brelto::vault_doctor::test {

struct LogLine {
  log::Level level;
  std::string target;
  std::string message;
};

class RecordingSink final : public log::Sink {
 public:
  void write(log::Level level, std::string_view target, std::string_view message) override {
    std::lock_guard lock(mutex_);
    lines_.push_back({level, std::string(target), std::string(message)});
  }
  std::vector<LogLine> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
};

// Installs a recording sink at trace level for the life of the object.
class CapturedLog {
 public:
  CapturedLog() {
    log::install_sink(sink_);
    log::set_global_level(log::Level::Trace);
  }
  ~CapturedLog() {
    log::install_sink(nullptr);
    log::set_global_level(log::Level::Off);
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  std::vector<LogLine> lines() const { return sink_->lines(); }
  // The messages logged under `target`.
  std::vector<std::string> messages(std::string_view target) const {
    std::vector<std::string> found;
    for (const auto& line : sink_->lines()) {
      if (line.target == target) found.push_back(line.message);
    }
    return found;
  }

 private:
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
};

inline std::string backslashes(std::size_t count) { return std::string(count, '\\'); }

// A note whose only problem is one runaway escape of `count` backslashes
// before "*".
inline std::string runaway_note(std::size_t count = 600) {
  return "# Plan\n\nSome " + backslashes(count) + "*bold* text.\n";
}

// A vault and, beside it (not inside), the doctor root.
struct DoctorSandbox {
  test_support::TempFolder folder{"brelto-doctor-test"};
  std::filesystem::path vault = folder / "vault";
  std::filesystem::path doctor_root = folder / "app-data";

  DoctorSandbox() { std::filesystem::create_directories(vault); }

  std::filesystem::path note(const std::filesystem::path& relative, std::string_view text) const {
    const auto path = vault / relative;
    test_support::write_text_file(path, text);
    return path;
  }
  std::filesystem::path journal() const { return doctor_root / "brelto-doctor" / "journal"; }
};

// 2025-03-04T05:06:07.123Z plus `ms` milliseconds.
inline std::chrono::system_clock::time_point fixed_time(int ms = 0) {
  using namespace std::chrono;
  return sys_days{year{2025} / 3 / 4} + hours(5) + minutes(6) + seconds(7) + milliseconds(123 + ms);
}

}  // namespace brelto::vault_doctor::test
