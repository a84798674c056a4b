// Atomic replacement on Linux: O_EXCL temp file beside the final file of the
// link chain, fsync, rename (or a no-replace rename for creation), fsync of
// the folder. Temp files that crashed writers left are removed on later
// writes of the same file.

#include "base/atomic_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/atomic_file_testing.hpp"

namespace brelto {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinkHops = 40;  // the kernel's own limit
constexpr mode_t kDefaultMode = 0644;

std::error_code os_error(int err) { return {err, std::system_category()}; }

thread_local const detail::BeforeRenameHook* before_rename_hook = nullptr;

std::atomic<unsigned long> temp_counter{0};

// "<prefix><name><suffix>" kept within one folder entry's length limit.
std::string sibling_name(const std::string& prefix, const std::string& name, const std::string& suffix) {
  std::size_t room = NAME_MAX - prefix.size() - suffix.size();
  return prefix + name.substr(0, std::min(name.size(), room)) + suffix;
}

// A temp file of a writer that died before its rename is left behind. Once
// its process is gone and it has not changed for this long, nobody will
// finish it.
constexpr std::chrono::seconds kStaleTempAge{60};
// Folders whose listing is remembered at once.
constexpr std::size_t kRememberedFolders = 256;

// Digits as std::to_string writes them: no sign, no leading zero.
std::optional<unsigned long long> canonical_number(std::string_view digits) {
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  unsigned long long value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// A folder entry in the shape of our temp names, ".<name>.<pid>.<n>.tmp".
struct TempFileName {
  std::string entry;
  pid_t pid;
  // Where ".<pid>.<n>.tmp" begins.
  std::size_t suffix_at;
};

std::optional<TempFileName> temp_file_name(std::string_view entry) {
  constexpr std::string_view kTail = ".tmp";
  if (entry.size() <= kTail.size() || entry[0] != '.' || !entry.ends_with(kTail)) return std::nullopt;
  std::string_view rest = entry.substr(0, entry.size() - kTail.size());
  std::size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos || !canonical_number(rest.substr(dot + 1))) return std::nullopt;
  rest = rest.substr(0, dot);
  dot = rest.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  auto pid = canonical_number(rest.substr(dot + 1));
  // Never 0 or less: kill() would take those for process groups.
  if (!pid || *pid == 0 || *pid > static_cast<unsigned long long>(INT_MAX)) return std::nullopt;
  return TempFileName{std::string(entry), static_cast<pid_t>(*pid), dot};
}

std::vector<TempFileName> list_temp_files(const fs::path& folder) {
  std::vector<TempFileName> found;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return found;
  while (const dirent* entry = ::readdir(dir)) {
    if (auto temp = temp_file_name(entry->d_name)) found.push_back(std::move(*temp));
  }
  ::closedir(dir);
  return found;
}

enum class TempState { Gone, Stale, Kept };

TempState temp_state(const fs::path& file, pid_t pid) {
  struct stat st {};
  // Only regular files were ever ours; anything else is left alone.
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return TempState::Gone;
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec - st.st_mtim.tv_sec <= kStaleTempAge.count()) return TempState::Kept;
  // A process we may not signal (EPERM) is alive too.
  if (::kill(pid, 0) == 0 || errno != ESRCH) return TempState::Kept;
  return TempState::Stale;
}

struct FolderListing {
  std::chrono::steady_clock::time_point listed;
  std::vector<TempFileName> temps;
};

std::mutex listings_mutex;
std::unordered_map<std::string, FolderListing>& folder_listings() {
  static std::unordered_map<std::string, FolderListing> listings;
  return listings;
}

// Removes the stale temp files of `name` in `folder`, never any other
// entry. A folder is listed at most once a minute: a temp file made after
// the listing cannot be stale before the listing is renewed, and writing
// many notes of one large folder stays cheap.
void remove_stale_temp_files(const fs::path& folder, const std::string& name) {
  std::lock_guard lock(listings_mutex);
  auto& listings = folder_listings();
  const auto now = std::chrono::steady_clock::now();
  auto found = listings.find(folder.native());
  if (found == listings.end() || now - found->second.listed >= kStaleTempAge) {
    if (listings.size() >= kRememberedFolders) {
      std::erase_if(listings, [&](const auto& listing) { return now - listing.second.listed >= kStaleTempAge; });
      if (listings.size() >= kRememberedFolders) listings.clear();
    }
    found = listings.insert_or_assign(folder.native(), FolderListing{now, list_temp_files(folder)}).first;
  }
  std::erase_if(found->second.temps, [&](const TempFileName& temp) {
    // The name exactly as a write of `name` makes it, cut short included.
    if (temp.entry != sibling_name(".", name, temp.entry.substr(temp.suffix_at))) return false;
    const fs::path file = folder / temp.entry;
    switch (temp_state(file, temp.pid)) {
      case TempState::Gone:
        return true;
      case TempState::Stale:
        ::unlink(file.c_str());
        return true;
      case TempState::Kept:
        return false;
    }
    return false;
  });
}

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

bool unsupported(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP; }

// Moves `temp` to `file`, which must not exist. Tries the
// no-replace rename, then a hard link; a file system that has neither gets
// a check and a plain rename.
int place_new_file(const fs::path& temp, const fs::path& file) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (!unsupported(errno)) return errno;
  if (::link(temp.c_str(), file.c_str()) == 0) {
    ::unlink(temp.c_str());
    return 0;
  }
  if (!unsupported(errno) && errno != EPERM) return errno;
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0) return EEXIST;
  return ::rename(temp.c_str(), file.c_str()) == 0 ? 0 : errno;
}

}  // namespace

namespace detail {

ScopedBeforeRenameHook::ScopedBeforeRenameHook(BeforeRenameHook hook)
    : hook_(std::move(hook)), previous_(before_rename_hook) {
  before_rename_hook = &hook_;
}

ScopedBeforeRenameHook::~ScopedBeforeRenameHook() { before_rename_hook = previous_; }

}  // namespace detail

AtomicWriteResult move_without_replacing(const fs::path& from, const fs::path& to) {
  if (int err = place_new_file(from, to)) return tl::unexpected(os_error(err));
  return {};
}

tl::expected<fs::path, std::error_code> end_of_link_chain(const fs::path& start) {
  fs::path current = start;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) return current;
      return tl::unexpected(os_error(errno));
    }
    if (!S_ISLNK(st.st_mode)) return current;
    if (hops == kMaxLinkHops) return tl::unexpected(os_error(ELOOP));
    std::string link(static_cast<std::size_t>(st.st_size) + 1, '\0');
    for (;;) {
      ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
      if (n < 0) return tl::unexpected(os_error(errno));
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

AtomicWriteResult write_file_atomically(const fs::path& target, std::string_view bytes,
                                        const AtomicWriteOptions& options) {
  if (target.empty()) return tl::unexpected(os_error(ENOENT));
  // A NUL byte would cut the path short at the system calls.
  if (target.native().find('\0') != std::string::npos) return tl::unexpected(os_error(EINVAL));
  fs::path file = target;
  if (options.must_not_exist) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0) return tl::unexpected(os_error(EEXIST));
  } else {
    auto resolved = end_of_link_chain(target);
    if (!resolved) return tl::unexpected(resolved.error());
    file = std::move(*resolved);
  }
  const std::string name = file.filename().string();
  if (name.empty() || name == "." || name == "..") return tl::unexpected(os_error(EISDIR));
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");

  mode_t mode = options.mode ? static_cast<mode_t>(*options.mode) & 07777 : kDefaultMode;
  std::optional<std::pair<uid_t, gid_t>> owner;
  struct stat existing {};
  if (!options.must_not_exist && ::stat(file.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return tl::unexpected(os_error(EISDIR));
    if (S_ISREG(existing.st_mode)) {
      mode = existing.st_mode & 07777;
      owner = std::pair{existing.st_uid, existing.st_gid};
    }
  }

  remove_stale_temp_files(folder, name);

  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    std::string suffix = "." + std::to_string(::getpid()) + "." + std::to_string(temp_counter++) + ".tmp";
    temp = folder / sibling_name(".", name, suffix);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return tl::unexpected(os_error(errno));
  }
  if (fd < 0) return tl::unexpected(os_error(EEXIST));

  auto abandon = [&](int err) -> AtomicWriteResult {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return tl::unexpected(os_error(err));
  };
  if (owner && (owner->first != ::geteuid() || owner->second != ::getegid())) {
    // Keeps the owner when we may (we are root, or only the group differs
    // and we belong to it); otherwise the file becomes ours, as with any
    // editor that saves by renaming. Before fchmod: a change of owner
    // clears set-user-ID bits.
    [[maybe_unused]] int ignored = ::fchown(fd, owner->first, owner->second);
  }
  if (::fchmod(fd, mode) != 0) return abandon(errno);
  if (int err = write_all(fd, bytes)) return abandon(err);
  if (::fsync(fd) != 0) return abandon(errno);
  if (::close(std::exchange(fd, -1)) != 0) return abandon(errno);
  if (before_rename_hook != nullptr && *before_rename_hook) {
    if (std::error_code injected = (*before_rename_hook)(temp)) return abandon(injected.value());
  }
  if (options.must_not_exist) {
    if (int err = place_new_file(temp, file)) return abandon(err);
  } else if (::rename(temp.c_str(), file.c_str()) != 0) {
    return abandon(errno);
  }
  // From here the new content is in place; a failure only means it may not
  // yet have reached the disk.
  if (int err = fsync_folder(folder)) return tl::unexpected(os_error(err));
  return {};
}

}  // namespace brelto
