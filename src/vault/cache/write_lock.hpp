#pragma once
// The cross-process write lock of a vault's note cache: a lock file beside
// the cache file ("<vault hash>.lock") created exclusively, holding the
// writer's process id. A lock whose file is more than 30 seconds old is taken
// to be left behind by a dead writer and is removed by the next one.
//
// Only the writer that created a lock file removes it on release: another
// writer may have judged it stale and replaced it meanwhile.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace brelto::vault::cache {

struct LockAttempt;

// Held while it lives; releasing (explicitly or on destruction) deletes the
// lock file at most once, and only while it is still the file this writer
// created.
class CacheWriteLock {
 public:
  CacheWriteLock(CacheWriteLock&& other) noexcept;
  CacheWriteLock& operator=(CacheWriteLock&& other) noexcept;
  CacheWriteLock(const CacheWriteLock&) = delete;
  CacheWriteLock& operator=(const CacheWriteLock&) = delete;
  ~CacheWriteLock();

  const std::filesystem::path& path() const { return path_; }

 private:
  friend struct LockAttempt;
  friend LockAttempt acquire_cache_write_lock(const std::filesystem::path& lock_path);
  friend void release_cache_write_lock(CacheWriteLock& lock);

  CacheWriteLock(std::filesystem::path path, int fd, dev_t device, ino_t inode);

  std::filesystem::path path_;
  // Kept open while held so the inode number cannot be reused by a lock
  // file that replaces ours.
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

struct LockAttempt {
  enum class Kind { Acquired, Busy, Failed };

  Kind kind = Kind::Busy;
  std::optional<CacheWriteLock> lock;  // Acquired
  std::string message;                 // Failed

  static LockAttempt busy() { return LockAttempt{}; }
  static LockAttempt failed(std::string text);
  static LockAttempt acquired(CacheWriteLock held);
};

// One attempt, no waiting: Busy when the lock file already exists,
// "Failed to acquire cache write lock {}: {}" or "Failed to initialize cache
// write lock {}: {}" otherwise.
LockAttempt acquire_cache_write_lock(const std::filesystem::path& lock_path);

// Deletes the lock file when it is still ours (same file, our process id);
// a file that is gone, or that another writer has taken over, is left alone.
// Other failures are logged: "Failed to release cache write lock {}: {}".
void release_cache_write_lock(CacheWriteLock& lock);

// "<cache file without extension>.lock".
std::filesystem::path cache_lock_path(const std::filesystem::path& cache_file);

// A lock file last written at `modified` is stale at `now` only when it is
// strictly more than 30 seconds older; a file time in the future never is.
bool cache_lock_is_stale(std::chrono::system_clock::time_point now, std::chrono::system_clock::time_point modified);

// The writer's protocol: one attempt; on Busy a stale lock is removed
// ("Removing stale cache write lock {}", warn) and one more attempt decides.
LockAttempt lock_cache_for_write(const std::filesystem::path& cache_file);
// The same with the clock reading given (tests).
LockAttempt lock_cache_for_write(const std::filesystem::path& cache_file, std::chrono::system_clock::time_point now);

}  // namespace brelto::vault::cache
