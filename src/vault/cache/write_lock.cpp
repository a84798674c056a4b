/*
 * Implements the cache write lock as an exclusively created file that holds the writer's process
 * id. lock_cache_for_write makes one attempt through acquire_cache_write_lock. On Busy it judges
 * the existing file's age through an open descriptor, removes it only if it is stale and still the
 * same inode, then makes one more attempt. A CacheWriteLock keeps the created file's descriptor,
 * device and inode. release_cache_write_lock, called from the destructor and from move assignment,
 * deletes the file only while the path still names that inode and the file holds this process's
 * id.
 */
#include "vault/cache/write_lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <string_view>
#include <utility>

#include <fmt/core.h>

#include "base/atomic_file.hpp"
#include "log/log.hpp"
#include "paths/path_forms.hpp"
#include "vault/cache/cache_log.hpp"
#include "vault/cache/cache_root.hpp"

namespace brelto::vault::cache {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// Exactly 30 seconds old is still fresh; only strictly older counts as stale.
constexpr auto stale_after = std::chrono::seconds(30);

std::string display(const fs::path& path) { return paths::path_to_text(path); }

std::string own_pid_text() { return std::to_string(::getpid()); }

Clock::time_point modified_time(const struct stat& info) {
  // Keeps st_mtim's nanoseconds, then converts to the system clock's tick so the result compares
  // with Clock::now().
  const auto since_epoch = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(since_epoch));
}


// The whole content of an open file, read from its start.
std::optional<std::string> read_from_start(int fd) {
  ReadOptions options;
  options.from_start = true;
  auto content = read_all(fd, options);
  if (!content) return std::nullopt;
  return std::move(*content);
}

}  // namespace

CacheWriteLock::CacheWriteLock(fs::path path, int fd, dev_t device, ino_t inode)
    : path_(std::move(path)), fd_(fd), device_(device), inode_(inode) {}

// The moved-from lock gets descriptor -1, so its destructor's release returns at once and the file
// is released at most once.
CacheWriteLock::CacheWriteLock(CacheWriteLock&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      device_(other.device_),
      inode_(other.inode_) {}

CacheWriteLock& CacheWriteLock::operator=(CacheWriteLock&& other) noexcept {
  if (this != &other) {
    // Releases what this lock held before taking over the other's, so the earlier lock file is not
    // left behind.
    release_cache_write_lock(*this);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

CacheWriteLock::~CacheWriteLock() { release_cache_write_lock(*this); }

LockAttempt LockAttempt::failed(std::string text) {
  LockAttempt attempt;
  attempt.kind = Kind::Failed;
  attempt.message = std::move(text);
  return attempt;
}

LockAttempt LockAttempt::acquired(CacheWriteLock held) {
  LockAttempt attempt;
  attempt.kind = Kind::Acquired;
  attempt.lock.emplace(std::move(held));
  return attempt;
}

LockAttempt acquire_cache_write_lock(const fs::path& lock_path) {
  // O_EXCL makes creation itself the lock: of writers racing here only one creates the file, and
  // the others see EEXIST and get Busy.
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return LockAttempt::busy();
    return LockAttempt::failed(
        fmt::format("Failed to acquire cache write lock {}: {}", display(lock_path), errno_text(errno)));
  }
  struct stat info {};
  // The pid is written and synced before the lock counts as held, so release can compare it later.
  // On any failure the half-made file is unlinked so it does not block writers until it turns
  // stale.
  int code = write_all(fd, own_pid_text());
  if (code == 0) code = sync_file(fd);
  // Device and inode taken from the open descriptor identify exactly the file this writer created.
  if (code == 0 && ::fstat(fd, &info) != 0) code = errno;
  if (code != 0) {
    ::close(fd);
    ::unlink(lock_path.c_str());
    return LockAttempt::failed(
        fmt::format("Failed to initialize cache write lock {}: {}", display(lock_path), errno_text(code)));
  }
  return LockAttempt::acquired(CacheWriteLock(lock_path, fd, info.st_dev, info.st_ino));
}

void release_cache_write_lock(CacheWriteLock& lock) {
  if (lock.fd_ < 0) return;
  const int fd = std::exchange(lock.fd_, -1);
  // Ours only while the path still names the inode we created (our open
  // descriptor keeps that inode number from being reused) and it still
  // holds our process id.
  struct stat own {};
  struct stat current {};
  // A link count of zero means our file was already unlinked, for example removed as stale. The
  // path may now name another writer's lock, which must be left alone.
  const bool unlinked = ::fstat(fd, &own) == 0 && own.st_nlink == 0;
  if (unlinked) {
    ::close(fd);
    return;
  }
  // ENOENT means the file is already gone and there is nothing to do; any other stat error is only
  // logged.
  if (::stat(lock.path_.c_str(), &current) != 0) {
    const int code = errno;
    ::close(fd);
    if (code != ENOENT) {
      log::warn(cache_log_target, "Failed to release cache write lock {}: {}", display(lock.path_), errno_text(code));
    }
    return;
  }
  const bool same_file = current.st_dev == lock.device_ && current.st_ino == lock.inode_;
  // The whole content must equal our pid text, for example "1234"; it is read only when the path
  // still names our inode.
  const bool our_pid = same_file && read_from_start(fd) == own_pid_text();
  ::close(fd);
  if (!same_file || !our_pid) return;
  if (::unlink(lock.path_.c_str()) != 0 && errno != ENOENT) {
    log::warn(cache_log_target, "Failed to release cache write lock {}: {}", display(lock.path_), errno_text(errno));
  }
}

fs::path cache_lock_path(const fs::path& cache_file) {
  fs::path lock = cache_file;
  lock.replace_extension("lock");
  return lock;
}

// Example: modified 12:00:00, now 12:00:31 gives 31 s > 30 s, so stale; now 12:00:30 is not stale.
// A modification time after now is never stale.
bool cache_lock_is_stale(Clock::time_point now, Clock::time_point modified) {
  if (now < modified) return false;
  return now - modified > stale_after;
}

LockAttempt lock_cache_for_write(const fs::path& cache_file) { return lock_cache_for_write(cache_file, Clock::now()); }

LockAttempt lock_cache_for_write(const fs::path& cache_file, Clock::time_point now) {
  const fs::path lock_path = cache_lock_path(cache_file);
  // The cache root may not exist yet, and the lock file cannot be created without it.
  if (auto made = ensure_cache_parent_dir(lock_path); !made) return LockAttempt::failed(made.error());

  LockAttempt first = acquire_cache_write_lock(lock_path);
  if (first.kind != LockAttempt::Kind::Busy) return first;

  // Held open while judged, so that the file checked just before the unlink
  // is provably the one found stale and not a fresh lock of the same inode
  // number.
  const int fd = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat judged {};
  // When the open fails, metadata falls back to stat by path, with no descriptor holding the
  // inode.
  const bool have_metadata = fd >= 0 ? ::fstat(fd, &judged) == 0 : ::stat(lock_path.c_str(), &judged) == 0;
  struct FdCloser {
    int fd;
    ~FdCloser() {
      if (fd >= 0) ::close(fd);
    }
  } closer{fd};
  // Unreadable metadata counts as Busy, never as stale.
  if (!have_metadata || !cache_lock_is_stale(now, modified_time(judged))) return LockAttempt::busy();

  log::warn(cache_log_target, "Removing stale cache write lock {}", display(lock_path));
  struct stat current {};
  if (::stat(lock_path.c_str(), &current) == 0) {
    // Device and inode are checked again just before the unlink. If another writer replaced the
    // stale file meanwhile, its fresh lock is left alone and the answer is Busy.
    if (current.st_dev != judged.st_dev || current.st_ino != judged.st_ino) return LockAttempt::busy();
    if (::unlink(lock_path.c_str()) != 0 && errno != ENOENT) {
      return LockAttempt::failed(
          fmt::format("Failed to remove stale cache write lock {}: {}", display(lock_path), errno_text(errno)));
    }
  }
  // Reached also when the file vanished before the recheck. This second attempt decides: a lock
  // created in between makes it Busy.
  return acquire_cache_write_lock(lock_path);
}

}  // namespace brelto::vault::cache
