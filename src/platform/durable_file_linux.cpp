// Durable replacement of files on Linux: the per-file locks around the
// atomic replacement of the vault library (base/atomic_file).

#include "platform/durable_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "base/atomic_file.hpp"

namespace brelto::platform {
namespace {

namespace fs = std::filesystem;

// Every error text in this file comes through here, so callers receive only the OS cause.
std::string os_error(int err) { return errno_text(err); }

// One mutex per canonical path, alive while someone holds or waits for it.
class PathLocks {
  // users counts Guards that have entered and not yet left, whether holding or waiting; the entry
  // is erased only when it drops to zero.
  struct Entry {
    std::mutex mutex;
    int users = 0;
  };

 public:
  class Guard {
   public:
    // enter registers under the table lock, then the path's mutex is locked outside it, so waiting
    // on one path does not block guards for other paths. key_ is declared before entry_, so it is
    // set before enter reads it.
    Guard(PathLocks& owner, std::string key) : owner_(owner), key_(std::move(key)), entry_(owner_.enter(key_)) {
      entry_->mutex.lock();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    // Unlock comes before leave, because leave may erase and destroy this Entry.
    ~Guard() {
      entry_->mutex.unlock();
      owner_.leave(key_);
    }

   private:
    PathLocks& owner_;
    std::string key_;
    Entry* entry_;
  };

 private:
  Entry* enter(const std::string& key) {
    std::lock_guard lock(table_mutex_);
    // operator[] inserts a null pointer for a new key. Entries live behind unique_ptr, so their
    // addresses survive rehashing while guards hold them.
    auto& slot = entries_[key];
    if (!slot) slot = std::make_unique<Entry>();
    ++slot->users;
    return slot.get();
  }

  void leave(const std::string& key) {
    std::lock_guard lock(table_mutex_);
    auto found = entries_.find(key);
    // Erased only when the last guard leaves.
    if (found != entries_.end() && --found->second->users == 0) entries_.erase(found);
  }

  std::mutex table_mutex_;
  std::unordered_map<std::string, std::unique_ptr<Entry>> entries_;
};

PathLocks& path_locks() {
  static PathLocks locks;
  return locks;
}

std::string lock_key(const fs::path& file) {
  std::error_code ec;
  // weakly_canonical resolves the existing part of the path even if the file does not exist. The
  // fallbacks are the absolute path, then the path as given.
  fs::path canonical = fs::weakly_canonical(file, ec);
  if (ec) canonical = fs::absolute(file, ec);
  return (ec ? file : canonical).string();
}

// "<prefix><name><suffix>" kept within one folder entry's length limit.
std::string sibling_name(const std::string& prefix, const std::string& name, const std::string& suffix) {
  // Leaves room for prefix and suffix within NAME_MAX; with "." and ".lock", the name keeps at
  // most NAME_MAX minus 6 bytes, cut byte-wise.
  std::size_t room = NAME_MAX - prefix.size() - suffix.size();
  return prefix + name.substr(0, std::min(name.size(), room)) + suffix;
}

// An exclusive flock held for the life of the object.
class FileLock {
 public:
  static Result<std::unique_ptr<FileLock>> acquire(const fs::path& lock_path) {
    // Creates the lock file when missing. Without write permission, a read-only descriptor still
    // serves for flock.
    int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EACCES) fd = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(os_error(errno));
    auto lock = std::unique_ptr<FileLock>(new FileLock(fd));
    int r;
    do {
      // Blocks until the exclusive lock is held, retrying after signal interruptions.
      r = ::flock(fd, LOCK_EX);
    } while (r != 0 && errno == EINTR);
    // On failure, lock's destructor closes the descriptor.
    if (r != 0) return fail(os_error(errno));
    return lock;
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { ::close(fd_); }  // closing releases the lock

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

// Runs `write` with the file at the end of `target`'s link chain while the
// in-process lock (and, when asked, the cross-process one) is held.
template <typename Write>
Status under_file_locks(const fs::path& target, const DurableWriteOptions& options, Write&& write) {
  if (target.empty()) return fail(os_error(ENOENT));
  // Locks are keyed on the resolved file, so writes through a symlink and writes to its target
  // take turns.
  auto resolved = brelto::end_of_link_chain(target);
  if (!resolved) return fail(os_error(resolved.error().value()));
  const fs::path& file = *resolved;
  const std::string name = file.filename().string();
  // A path ending in a separator has no file name and is reported as a folder.
  if (name.empty()) return fail(os_error(EISDIR));
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");

  // The in-process lock is taken first; across_processes, declared later, is released first.
  PathLocks::Guard in_process(path_locks(), lock_key(file));
  std::unique_ptr<FileLock> across_processes;
  if (options.cross_process_lock) {
    auto lock = FileLock::acquire(folder / sibling_name(".", name, ".lock"));
    if (!lock) return tl::unexpected(lock.error());
    across_processes = std::move(*lock);
  }
  return write(file);
}

Status write_atomically(const fs::path& file, std::string_view bytes, const DurableWriteOptions& options) {
  // Only the mode is carried over; cross_process_lock is handled by the caller's locks.
  AtomicWriteOptions atomic;
  atomic.mode = options.mode;
  auto written = brelto::write_file_atomically(file, bytes, atomic);
  if (!written) return fail(os_error(written.error().value()));
  return {};
}

}  // namespace

Status replace_file_durably(const fs::path& target, std::string_view bytes, const DurableWriteOptions& options) {
  return under_file_locks(target, options,
                          [&](const fs::path& file) { return write_atomically(file, bytes, options); });
}

Status update_file_durably(const fs::path& target, const std::function<Result<std::string>()>& compose,
                           const DurableWriteOptions& options) {
  return under_file_locks(target, options, [&](const fs::path& file) -> Status {
    // compose runs with the locks held; its error is returned unchanged and nothing is written.
    auto bytes = compose();
    if (!bytes) return tl::unexpected(bytes.error());
    return write_atomically(file, *bytes, options);
  });
}

Result<std::string> read_file(const fs::path& path) {
  // Qualified so the base library's read_file is called; unqualified, the name would resolve to
  // this function itself.
  auto content = brelto::read_file(path);
  if (!content) return fail(os_error(content.error().value()));
  return std::move(*content);
}

}  // namespace brelto::platform
