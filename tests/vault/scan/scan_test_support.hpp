#pragma once
// Shared by the scan tests: files with fixed times, links, and a log sink
// that keeps what the scans report.

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "log/log.hpp"
#include "support/temp_folder.hpp"

namespace brelto::vault::testing {

inline void set_modified(const std::filesystem::path& file, std::int64_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

inline void write_file(const std::filesystem::path& file, std::string_view bytes, std::int64_t modified = 1700000000) {
  test_support::write_text_file(file, bytes);
  set_modified(file, modified);
}

inline void link(const std::filesystem::path& link_path, const std::filesystem::path& target) {
  std::filesystem::create_directories(link_path.parent_path());
  std::filesystem::create_symlink(target, link_path);
}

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
  std::vector<LogRecord> records() {
    std::lock_guard lock(mutex_);
    return records_;
  }

 private:
  std::mutex mutex_;
  std::vector<LogRecord> records_;
};

// Keeps the log records written while it lives.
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

  std::vector<LogRecord> records() { return sink_->records(); }

 private:
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
};

}  // namespace brelto::vault::testing
