#pragma once
// The log sink of the application: brelto.log in one folder, rotated when
// it would grow past its size limit.
//
// The file is opened at the first record, so a log that never writes leaves
// no file. Writes and rotation are serialised by the sink's own lock; I/O
// errors drop the record and never reach the caller.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>

#include "log/log.hpp"

namespace brelto::logging {

inline constexpr std::uint64_t kMaxLogFileBytes = 5 * 1024 * 1024;

struct FileSinkOptions {
  std::uint64_t max_file_bytes = kMaxLogFileBytes;
  // The time of a record; empty means the system clock.
  std::function<std::chrono::system_clock::time_point()> clock;
};

class FileSink final : public log::Sink {
 public:
  explicit FileSink(std::filesystem::path folder, FileSinkOptions options = {});
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  void write(log::Level level, std::string_view target, std::string_view message) override;

  const std::filesystem::path& folder() const { return folder_; }

 private:
  bool open_locked();
  void close_locked();

  const std::filesystem::path folder_;
  const FileSinkOptions options_;
  std::mutex mutex_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace brelto::logging
