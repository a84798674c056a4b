#include "platform/file_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/atomic_file.hpp"
#include "base/path_compare.hpp"

namespace brelto::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK;

constexpr const char* kQueueOverflow = "the system's queue of file events overflowed: changes were missed";

constexpr std::string_view kWatchLimit = "no file watch left within the user's limit (fs.inotify.max_user_watches)";

// Room for a few thousand events per read.
constexpr std::size_t kReadBufferSize = 256 * 1024;

FsEvent one_path_event(FsEventKind kind, FsModifyKind modify, fs::path path) {
  FsEvent event;
  event.kind = kind;
  event.modify = modify;
  event.paths.push_back(std::move(path));
  return event;
}

class InotifyWatcher final : public FileWatcher {
 public:
  InotifyWatcher(int inotify_fd, int wake_fd, FsEventHandler handler, FileWatcherOptions options)
      : inotify_fd_(inotify_fd), wake_fd_(wake_fd), handler_(std::move(handler)), options_(std::move(options)) {}

  ~InotifyWatcher() override {
    stopping_.store(true);
    wake();
    if (thread_.joinable()) thread_.join();
    ::close(inotify_fd_);
    ::close(wake_fd_);
  }

  InotifyWatcher(const InotifyWatcher&) = delete;
  InotifyWatcher& operator=(const InotifyWatcher&) = delete;

  void start() {
    thread_ = std::thread([this] { run(); });
  }

  Status watch(const fs::path& path, bool recursive) override {
    std::vector<std::string> errors;
    {
      std::lock_guard lock(mutex_);
      const int wd = ::inotify_add_watch(inotify_fd_, path.c_str(), kWatchMask);
      if (wd < 0) {
        const int err = errno;
        return fail(err == ENOSPC ? std::string(kWatchLimit) : errno_text(err));
      }
      remember(wd, path, recursive);
      roots_.insert(wd);
      if (recursive) {
        std::error_code error;
        if (fs::is_directory(path, error)) add_below(path, nullptr, errors);
      }
      pending_errors_.insert(pending_errors_.end(), errors.begin(), errors.end());
    }
    if (!errors.empty()) wake();
    return {};
  }

  std::size_t watch_count() const override {
    std::lock_guard lock(mutex_);
    return dirs_.size();
  }

 private:
  struct Watched {
    fs::path path;
    bool recursive = false;
  };

  void wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wake_fd_, &one, sizeof one);
  }

  bool unwatched_name(const fs::path& name) const {
    const auto& names = options_.unwatched_folder_names;
    return std::find(names.begin(), names.end(), name.native()) != names.end();
  }

  // Called with the lock held.
  void remember(int wd, const fs::path& path, bool recursive) {
    // The same folder reached again (a folder moved back in before its
    // old watch was settled) keeps its one descriptor under the new path.
    if (auto known = dirs_.find(wd); known != dirs_.end()) {
      if (auto by_path = paths_.find(known->second.path); by_path != paths_.end() && by_path->second == wd) {
        paths_.erase(by_path);
      }
    }
    removed_.erase(wd);
    dirs_[wd] = Watched{path, recursive};
    paths_[path] = wd;
  }

  // Watches the folders below `folder`; with `created`, every entry found
  // there is added to it as a create. Called with the lock held.
  void add_below(const fs::path& folder, std::vector<FsNotification>* created, std::vector<std::string>& errors) {
    std::vector<fs::path> stack{folder};
    while (!stack.empty()) {
      const fs::path here = std::move(stack.back());
      stack.pop_back();
      std::error_code error;
      fs::directory_iterator it(here, error);
      for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        const fs::path& entry = it->path();
        if (created) created->push_back(one_path_event(FsEventKind::Create, FsModifyKind::Any, entry));
        std::error_code status_error;
        if (!it->is_directory(status_error) || it->is_symlink(status_error)) continue;
        if (unwatched_name(entry.filename())) continue;
        if (add_one(entry, errors)) stack.push_back(entry);
      }
    }
  }

  // One folder below a recursive watch, links not followed. Called with
  // the lock held.
  bool add_one(const fs::path& folder, std::vector<std::string>& errors) {
    const int wd = ::inotify_add_watch(inotify_fd_, folder.c_str(), kWatchMask | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (wd < 0) {
      if (errno == ENOSPC && !limit_reported_) {
        limit_reported_ = true;
        errors.push_back(std::string(kWatchLimit) + ": changes below " + folder.string() +
                         " and other folders are not seen");
      }
      // A folder already gone or not readable has nothing to report.
      return false;
    }
    remember(wd, folder, true);
    return true;
  }

  // Stops watching `folder` and everything below it. Called with the lock
  // held.
  void forget_tree(const fs::path& folder) {
    for (auto it = paths_.lower_bound(folder); it != paths_.end() && path_inside(it->first, folder);) {
      const int wd = it->second;
      it = paths_.erase(it);
      if (auto known = dirs_.find(wd); known != dirs_.end() && path_inside(known->second.path, folder)) {
        dirs_.erase(known);
        ::inotify_rm_watch(inotify_fd_, wd);
        removed_.insert(wd);
      }
    }
  }

  // The watches of `from` and below now live at `to`. Called with the lock
  // held.
  void move_tree(const fs::path& from, const fs::path& to) {
    std::vector<std::pair<fs::path, int>> moved;
    for (auto it = paths_.lower_bound(from); it != paths_.end() && path_inside(it->first, from);) {
      moved.emplace_back(it->first, it->second);
      it = paths_.erase(it);
    }
    for (auto& [old_path, wd] : moved) {
      fs::path new_path = to / old_path.lexically_relative(from);
      if (old_path.lexically_relative(from) == ".") new_path = to;
      if (auto known = dirs_.find(wd); known != dirs_.end()) known->second.path = new_path;
      paths_[new_path] = wd;
    }
  }

  void run() {
    pollfd fds[2] = {{inotify_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    std::vector<char> buffer(kReadBufferSize);
    while (!stopping_.load()) {
      const int ready = ::poll(fds, 2, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        deliver({fail("waiting for file events failed: " + errno_text(errno))});
        return;
      }
      if (fds[1].revents != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t got = ::read(wake_fd_, &count, sizeof count);
        if (stopping_.load()) return;
        std::vector<std::string> errors;
        {
          std::lock_guard lock(mutex_);
          errors.swap(pending_errors_);
        }
        std::vector<FsNotification> out;
        for (auto& error : errors) out.push_back(fail(std::move(error)));
        deliver(std::move(out));
      }
      if (fds[0].revents != 0) read_events(buffer);
    }
  }

  // Reads until the queue is empty; a rename's two halves may come in two
  // reads, so a folder moved away is settled only once nothing more waits.
  void read_events(std::vector<char>& buffer) {
    for (;;) {
      const ssize_t got = ::read(inotify_fd_, buffer.data(), buffer.size());
      if (got < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN) deliver({fail("reading file events failed: " + errno_text(errno))});
        break;
      }
      if (got == 0) break;
      deliver(take_events(buffer.data(), static_cast<std::size_t>(got)));
      if (stopping_.load()) return;
    }
    if (moved_away_.empty()) return;
    std::lock_guard lock(mutex_);
    for (auto& [cookie, folder] : moved_away_) forget_tree(folder);
    moved_away_.clear();
  }

  std::vector<FsNotification> take_events(const char* data, std::size_t size) {
    std::vector<FsNotification> out;
    std::vector<std::string> errors;
    std::lock_guard lock(mutex_);
    for (std::size_t at = 0; at + sizeof(inotify_event) <= size;) {
      inotify_event header;
      std::memcpy(&header, data + at, sizeof header);
      const char* name = data + at + sizeof(inotify_event);
      at += sizeof(inotify_event) + header.len;
      take_one(header, header.len == 0 ? std::string_view{} : std::string_view(name, ::strnlen(name, header.len)),
               out, errors);
    }
    for (auto& error : errors) out.push_back(fail(std::move(error)));
    return out;
  }

  // Called with the lock held.
  void take_one(const inotify_event& event, std::string_view name, std::vector<FsNotification>& out,
                std::vector<std::string>& errors) {
    if (event.mask & IN_Q_OVERFLOW) {
      // A folder made while events were dropped would stay unwatched: the
      // trees are walked again (folders already watched keep their
      // descriptors).
      std::vector<fs::path> trees;
      for (int wd : roots_) {
        if (auto root = dirs_.find(wd); root != dirs_.end() && root->second.recursive) trees.push_back(root->second.path);
      }
      for (const fs::path& tree : trees) add_below(tree, nullptr, errors);
      out.push_back(fail(kQueueOverflow));
      return;
    }
    if (event.mask & IN_IGNORED) {
      // Ours when we removed the watch ourselves; else the folder is gone.
      if (removed_.erase(event.wd) != 0) return;
      if (auto known = dirs_.find(event.wd); known != dirs_.end()) {
        if (auto by_path = paths_.find(known->second.path); by_path != paths_.end() && by_path->second == event.wd) {
          paths_.erase(by_path);
        }
        dirs_.erase(known);
      }
      roots_.erase(event.wd);
      return;
    }
    // The kernel queues a rename's two halves one right after the other: any
    // other event after a folder's first half means it left the tree, and
    // the events its old watches still send (under the old paths) must not
    // be reported.
    if (!moved_away_.empty() && !((event.mask & IN_MOVED_TO) && moved_away_.contains(event.cookie))) {
      for (auto& [cookie, folder] : moved_away_) forget_tree(folder);
      moved_away_.clear();
    }
    auto known = dirs_.find(event.wd);
    if (known == dirs_.end()) return;
    const Watched& dir = known->second;
    const bool is_folder = (event.mask & IN_ISDIR) != 0;

    if (name.empty()) {
      // The watched path itself. A folder below a watch is reported by its
      // parent; only a root (or a watched file) speaks for itself.
      if (!roots_.contains(event.wd)) return;
      if (event.mask & IN_DELETE_SELF) {
        out.push_back(one_path_event(FsEventKind::Remove, FsModifyKind::Any, dir.path));
      } else if (event.mask & IN_MOVE_SELF) {
        out.push_back(one_path_event(FsEventKind::Modify, FsModifyKind::Name, dir.path));
      } else if (event.mask & (IN_MODIFY | IN_ATTRIB)) {
        out.push_back(one_path_event(FsEventKind::Modify, FsModifyKind::Any, dir.path));
      }
      return;
    }

    fs::path path = dir.path / fs::path(std::string(name));
    const bool follow = dir.recursive && is_folder && !unwatched_name(path.filename());
    if (event.mask & IN_CREATE) {
      out.push_back(one_path_event(FsEventKind::Create, FsModifyKind::Any, path));
      if (follow && add_one(path, errors)) add_below(path, &out, errors);
    } else if (event.mask & IN_DELETE) {
      out.push_back(one_path_event(FsEventKind::Remove, FsModifyKind::Any, path));
    } else if (event.mask & IN_MOVED_FROM) {
      out.push_back(one_path_event(FsEventKind::Modify, FsModifyKind::Name, path));
      if (is_folder && paths_.contains(path)) moved_away_[event.cookie] = path;
    } else if (event.mask & IN_MOVED_TO) {
      out.push_back(one_path_event(FsEventKind::Modify, FsModifyKind::Name, path));
      auto from = moved_away_.find(event.cookie);
      if (from != moved_away_.end()) {
        const fs::path old_path = std::move(from->second);
        moved_away_.erase(from);
        if (follow) {
          move_tree(old_path, path);
          return;
        }
        // Moved below a folder we do not look into.
        forget_tree(old_path);
        return;
      }
      if (follow && add_one(path, errors)) add_below(path, &out, errors);
    } else if (event.mask & (IN_MODIFY | IN_ATTRIB)) {
      out.push_back(one_path_event(FsEventKind::Modify, FsModifyKind::Any, path));
    }
  }

  void deliver(std::vector<FsNotification> notifications) {
    for (auto& notification : notifications) {
      if (stopping_.load()) return;
      handler_(std::move(notification));
    }
  }

  const int inotify_fd_;
  const int wake_fd_;
  FsEventHandler handler_;
  const FileWatcherOptions options_;

  mutable std::mutex mutex_;
  std::unordered_map<int, Watched> dirs_;
  // Ordered by components, so a folder's subtree is one run.
  std::map<fs::path, int> paths_;
  // Descriptors we removed whose IN_IGNORED has not come yet.
  std::unordered_set<int> removed_;
  // The descriptors `watch` was called for.
  std::unordered_set<int> roots_;
  std::vector<std::string> pending_errors_;
  bool limit_reported_ = false;
  // The first half of folder renames, by cookie (the watcher thread only).
  std::map<std::uint32_t, fs::path> moved_away_;

  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<FileWatcher>> FileWatcher::create(FsEventHandler handler, FileWatcherOptions options) {
  const int inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd < 0) return fail(errno_text(errno));
  const int wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd < 0) {
    const int err = errno;
    ::close(inotify_fd);
    return fail(errno_text(err));
  }
  auto watcher = std::make_unique<InotifyWatcher>(inotify_fd, wake_fd, std::move(handler), std::move(options));
  try {
    watcher->start();
  } catch (const std::system_error& error) {
    return fail(error.what());
  }
  return std::unique_ptr<FileWatcher>(std::move(watcher));
}

}  // namespace brelto::platform
