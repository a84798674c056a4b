/*
 * Appends formatted log records to one file in the sink's folder and rotates the file once a
 * record would push it past max_file_bytes. write formats the line before taking mutex_. Under the
 * lock it opens the file on first use, rotates if needed and writes. fd_ and size_ are the state
 * kept between records; open_locked and close_locked are called from write with the lock held.
 */
#include "logging/file_sink.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "logging/log_line.hpp"
#include "logging/rotation.hpp"

namespace brelto::logging {

FileSink::FileSink(std::filesystem::path folder, FileSinkOptions options)
    : folder_(std::move(folder)), options_(std::move(options)) {}

FileSink::~FileSink() { close_locked(); }

void FileSink::write(log::Level level, std::string_view target, std::string_view message) {
  const auto now = options_.clock ? options_.clock() : std::chrono::system_clock::now();
  const LocalTime at = local_time(now);
  const std::string line = format_log_line(at, level, target, message);

  std::lock_guard lock(mutex_);
  if (fd_ < 0 && !open_locked()) return;
  // size_ > 0 means a line larger than the limit still goes into an empty file instead of rotating
  // on every record; with limit 100, size 90 and a 20-byte line, the file is closed, rotated and
  // reopened first.
  if (size_ > 0 && size_ + line.size() > options_.max_file_bytes) {
    close_locked();
    rotate_log_file(folder_, at);
    if (!open_locked()) return;
  }
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    // Retries on EINTR and keeps going after short writes; any other error or a zero-byte write
    // drops the rest of the line.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
    size_ += static_cast<std::uint64_t>(n);
  }
}

bool FileSink::open_locked() {
  const std::filesystem::path file = folder_ / kLogFileName;
  // O_APPEND puts every write at the end, and size_ starts from the file's current length so an
  // existing file counts toward the limit, or from 0 when fstat fails.
  fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd_ < 0) return false;
  struct stat st {};
  size_ = ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return true;
}

void FileSink::close_locked() {
  if (fd_ >= 0) ::close(fd_);
  // With fd_ at -1 the next write reopens the file, and size_ is then read from the file again.
  fd_ = -1;
  size_ = 0;
}

}  // namespace brelto::logging
