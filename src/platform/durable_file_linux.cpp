// Durable replacement of files on Linux: O_EXCL temporary beside the final
// file of the link chain, fsync, rename, fsync of the folder.

#include "platform/durable_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace brelto::platform {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinkHops = 40;  // the kernel's own limit
constexpr mode_t kDefaultMode = 0644;

std::string os_error(int err) {
  char buffer[256];
  return ::strerror_r(err, buffer, sizeof buffer);
}

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Closes now and reports the error a deferred write may surface here.
  int close_checked() {
    int result = ::close(std::exchange(fd, -1));
    return result == 0 ? 0 : errno;
  }
};

// Follows symlinks until a path that is not one (or does not exist yet).
Result<fs::path> end_of_link_chain(const fs::path& start) {
  fs::path current = start;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) return current;
      return fail(os_error(errno));
    }
    if (!S_ISLNK(st.st_mode)) return current;
    if (hops == kMaxLinkHops) return fail(os_error(ELOOP));
    std::string link(static_cast<std::size_t>(st.st_size) + 1, '\0');
    for (;;) {
      ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
      if (n < 0) return fail(os_error(errno));
      if (static_cast<std::size_t>(n) < link.size()) {
        link.resize(static_cast<std::size_t>(n));
        break;
      }
      link.resize(link.size() * 2);  // the link changed under us and grew
    }
    fs::path next(link);
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
}

// One mutex per canonical path, alive while someone holds or waits for it.
class PathLocks {
  struct Entry {
    std::mutex mutex;
    int users = 0;
  };

 public:
  class Guard {
   public:
    Guard(PathLocks& owner, std::string key) : owner_(owner), key_(std::move(key)), entry_(owner_.enter(key_)) {
      entry_->mutex.lock();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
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
    auto& slot = entries_[key];
    if (!slot) slot = std::make_unique<Entry>();
    ++slot->users;
    return slot.get();
  }

  void leave(const std::string& key) {
    std::lock_guard lock(table_mutex_);
    auto found = entries_.find(key);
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
  fs::path canonical = fs::weakly_canonical(file, ec);
  if (ec) canonical = fs::absolute(file, ec);
  return (ec ? file : canonical).string();
}

// "<prefix><name><suffix>" kept within one folder entry's length limit.
std::string sibling_name(const std::string& prefix, const std::string& name, const std::string& suffix) {
  std::size_t room = NAME_MAX - prefix.size() - suffix.size();
  return prefix + name.substr(0, std::min(name.size(), room)) + suffix;
}

// An exclusive flock held for the life of the object.
class FileLock {
 public:
  static Result<std::unique_ptr<FileLock>> acquire(const fs::path& lock_path) {
    int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EACCES) fd = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(os_error(errno));
    auto lock = std::unique_ptr<FileLock>(new FileLock(fd));
    int r;
    do {
      r = ::flock(fd, LOCK_EX);
    } while (r != 0 && errno == EINTR);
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

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int fsync_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  // Some file systems cannot flush a folder; the rename is all they offer.
  return err == EINVAL ? 0 : err;
}

std::atomic<unsigned long> temp_counter{0};

}  // namespace

Status replace_file_durably(const fs::path& target, std::string_view bytes, const DurableWriteOptions& options) {
  if (target.empty()) return fail(os_error(ENOENT));
  auto resolved = end_of_link_chain(target);
  if (!resolved) return tl::unexpected(resolved.error());
  const fs::path& file = *resolved;
  const std::string name = file.filename().string();
  if (name.empty()) return fail(os_error(EISDIR));
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");

  PathLocks::Guard in_process(path_locks(), lock_key(file));
  std::unique_ptr<FileLock> across_processes;
  if (options.cross_process_lock) {
    auto lock = FileLock::acquire(folder / sibling_name(".", name, ".lock"));
    if (!lock) return tl::unexpected(lock.error());
    across_processes = std::move(*lock);
  }

  mode_t mode = options.mode ? static_cast<mode_t>(*options.mode) & 07777 : kDefaultMode;
  std::optional<std::pair<uid_t, gid_t>> owner;
  struct stat existing {};
  if (::stat(file.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    mode = existing.st_mode & 07777;
    owner = std::pair{existing.st_uid, existing.st_gid};
  }

  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    std::string suffix = "." + std::to_string(::getpid()) + "." + std::to_string(temp_counter++) + ".tmp";
    temp = folder / sibling_name(".", name, suffix);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return fail(os_error(errno));
  }
  if (fd < 0) return fail(os_error(EEXIST));
  Fd temp_fd(fd);

  auto abandon = [&](int err) {
    ::unlink(temp.c_str());
    return fail(os_error(err));
  };
  if (owner && (owner->first != ::geteuid() || owner->second != ::getegid())) {
    // Keeps the owner when we may (we are root, or only the group differs
    // and we belong to it); otherwise the file becomes ours, as with any
    // editor that saves by renaming. Before fchmod: a change of owner
    // clears set-user-ID bits.
    [[maybe_unused]] int ignored = ::fchown(temp_fd.fd, owner->first, owner->second);
  }
  if (::fchmod(temp_fd.fd, mode) != 0) return abandon(errno);
  if (int err = write_all(temp_fd.fd, bytes)) return abandon(err);
  if (::fsync(temp_fd.fd) != 0) return abandon(errno);
  if (int err = temp_fd.close_checked()) return abandon(err);
  if (::rename(temp.c_str(), file.c_str()) != 0) return abandon(errno);
  // From here the new content is in place; a failure only means it may not
  // yet have reached the disk.
  if (int err = fsync_folder(folder)) return fail(os_error(err));
  return {};
}

Result<std::string> read_file(const fs::path& path) {
  int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (raw < 0) return fail(os_error(errno));
  Fd fd(raw);
  std::string content;
  struct stat st {};
  if (::fstat(fd.fd, &st) == 0 && S_ISREG(st.st_mode)) content.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
    if (n == 0) return content;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace brelto::platform
