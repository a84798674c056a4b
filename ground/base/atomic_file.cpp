// Atomic replacement on Linux: O_EXCL temp file beside the final file of the
// link chain, fsync, rename (or a no-replace rename for creation), fsync of
// the folder. Temp files that crashed writers left are removed on later
// writes of the same file.

#include "base/atomic_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/atomic_file_testing.hpp"
#include "base/uuid.hpp"

namespace brelto {
namespace {

namespace fs = std::filesystem;

// end_of_link_chain follows at most this many links; the next link after them gives ELOOP.
constexpr int kMaxLinkHops = 40;  // the kernel's own limit
// Mode of a new file when the options give none and the umask is not to apply.
constexpr mode_t kDefaultMode = 0644;

std::error_code os_error(int err) { return {err, std::system_category()}; }

// Set by ScopedBeforeRenameHook for the current thread only. replace_file_with calls it after the
// temp file is closed and before the rename, and reports its error as a Rename failure.
thread_local const detail::BeforeRenameHook* before_rename_hook = nullptr;

// Part of every temp name. Two writes of the same file from threads of one process therefore never
// pick the same name.
std::atomic<unsigned long> temp_counter{0};

// "<prefix><name><suffix>" kept within one folder entry's length limit.
std::string sibling_name(const std::string& prefix, const std::string& name, const std::string& suffix) {
  // Example: NAME_MAX 255, prefix ".", suffix ".4242.7.tmp" (11 bytes) leave 243 bytes for the
  // name, which is cut to that many bytes.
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
  // Accepts "0" but refuses "07" and "". Only digit strings that std::to_string could have written
  // are parsed, so a matching entry can be told apart from similar user files.
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  unsigned long long value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Refuses overflow, and trailing text as in "12a".
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// A folder entry in the shape of our temp names, ".<name>.<pid>.<n>.tmp".
struct TempFileName {
  // The whole folder entry, kept for unlinking and for comparison with the expected name.
  std::string entry;
  pid_t pid;
  // Where ".<pid>.<n>.tmp" begins.
  std::size_t suffix_at;
};

// Trace for ".note.md.4242.7.tmp": dropping ".tmp" leaves ".note.md.4242.7"; "7" is the counter;
// ".note.md.4242" gives pid 4242; dot is 8, where ".4242.7.tmp" starts. An entry like
// ".4242.7.tmp" has its dot at 0 and no name, so it is refused.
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
  // rest is a prefix of entry, so dot is also the suffix position within entry.
  return TempFileName{std::string(entry), static_cast<pid_t>(*pid), dot};
}

// An unreadable folder gives an empty list, so cleanup is skipped instead of failing the write.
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

// Gone: no longer a regular file, so it is dropped from the listing. Stale: it is removed. Kept:
// it may still be in use and is looked at again on a later write.
enum class TempState { Gone, Stale, Kept };

TempState temp_state(const fs::path& file, pid_t pid) {
  struct stat st {};
  // Only regular files were ever ours; anything else is left alone.
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return TempState::Gone;
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Uses wall-clock time because file modification times are wall-clock. Example: modified 30 s
  // ago gives Kept, whatever its pid.
  if (now.tv_sec - st.st_mtim.tv_sec <= kStaleTempAge.count()) return TempState::Kept;
  // A process we may not signal (EPERM) is alive too.
  if (::kill(pid, 0) == 0 || errno != ESRCH) return TempState::Kept;
  return TempState::Stale;
}

// One folder's temp entries as found at `listed`. Entries are erased from `temps` once gone or
// removed.
struct FolderListing {
  std::chrono::steady_clock::time_point listed;
  std::vector<TempFileName> temps;
};

// Guards the map and every listing in it, including during the unlinks.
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
  // Holding the lock for the whole pass keeps concurrent writes in this process from listing or
  // unlinking the same entries twice.
  std::lock_guard lock(listings_mutex);
  auto& listings = folder_listings();
  const auto now = std::chrono::steady_clock::now();
  auto found = listings.find(folder.native());
  // The folder is relisted when unknown or when its listing is at least kStaleTempAge old.
  if (found == listings.end() || now - found->second.listed >= kStaleTempAge) {
    // Keeps the map bounded. When 256 folders are remembered, expired listings go first; if all
    // are fresh, the map is emptied before this folder is added.
    if (listings.size() >= kRememberedFolders) {
      std::erase_if(listings, [&](const auto& listing) { return now - listing.second.listed >= kStaleTempAge; });
      if (listings.size() >= kRememberedFolders) listings.clear();
    }
    found = listings.insert_or_assign(folder.native(), FolderListing{now, list_temp_files(folder)}).first;
  }
  // Only entries whose whole name matches a temp of `name` are considered. Other files' temps and
  // user files with a similar shape are kept.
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
    // Only reached for a value outside the three states.
    return false;
  });
}

// Error codes that mean the kernel or file system lacks the call or flag, as opposed to a real
// failure.
bool unsupported(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP; }

// Moves `temp` to `file`, which must not exist. Tries the
// no-replace rename, then a hard link; a file system that has neither gets
// a check and a plain rename.
int place_new_file(const fs::path& temp, const fs::path& file) {
  // The no-replace rename fails with EEXIST when `file` exists. It is tried first because it is
  // one atomic step.
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (!unsupported(errno)) return errno;
  // link also fails with EEXIST when `file` exists. After it succeeds the temp name is removed, so
  // only `file` names the data.
  if (::link(temp.c_str(), file.c_str()) == 0) {
    ::unlink(temp.c_str());
    return 0;
  }
  // File systems without hard links may answer EPERM, so that also leads to the last fallback.
  if (!unsupported(errno) && errno != EPERM) return errno;
  struct stat st {};
  // lstat does not follow links, so even a dangling link at `file` counts as existing.
  if (::lstat(file.c_str(), &st) == 0) return EEXIST;
  return ::rename(temp.c_str(), file.c_str()) == 0 ? 0 : errno;
}

// Wraps an errno with the step that failed and the path it concerned.
FileError step_error(FileStep step, int err, fs::path file) { return FileError{step, os_error(err), std::move(file)}; }

}  // namespace

std::string errno_text(int err) { return std::system_category().message(err); }

// A close error is lost here; call close() first to see it.
FileDescriptor::~FileDescriptor() { (void)close(); }

// The moved-from object holds -1, so only one object ever closes the descriptor.
FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    (void)close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// The caller now owns the descriptor; it is not closed here.
int FileDescriptor::release() { return std::exchange(fd_, -1); }

int FileDescriptor::close() {
  if (fd_ < 0) return 0;
  // The member is cleared before the call. A failed close is therefore never retried on a number
  // the kernel may already have reused.
  return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

int lock_file(int fd, bool wait) {
  const int operation = LOCK_EX | (wait ? 0 : LOCK_NB);
  while (::flock(fd, operation) != 0) {
    // EINTR retries. EAGAIN is reported as EWOULDBLOCK, so callers test a single code for "held by
    // someone else".
    if (errno != EINTR) return errno == EAGAIN ? EWOULDBLOCK : errno;
  }
  return 0;
}

// Loops over short writes until every byte is written. Returns 0 or the errno of the first failed
// write.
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

int sync_file(int fd) {
  // fsync interrupted by a signal is repeated; other errors are returned.
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Flushing the folder makes a rename or creation in it reach the disk.
int sync_folder(const fs::path& folder) {
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.is_open()) return errno;
  int err = sync_file(fd.get());
  // Some file systems cannot flush a folder; the rename is all they offer.
  return err == EINVAL ? 0 : err;
}

namespace {

// Statistics, not synchronisation: relaxed.
std::atomic<std::uint64_t> process_reads{0};
// Counts the current thread's opens without locking.
thread_local std::uint64_t thread_reads = 0;

}  // namespace

// Only successful opens are counted.
tl::expected<FileDescriptor, std::error_code> open_for_reading(const fs::path& path, const ReadOptions& options) {
  // A NUL byte would cut the path short at the system call.
  if (path.native().find('\0') != std::string::npos) return tl::unexpected(os_error(EINVAL));
  // O_NONBLOCK keeps the open of a FIFO from hanging while it waits for a writer.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | (options.non_blocking ? O_NONBLOCK : 0)));
  if (!fd.is_open()) return tl::unexpected(os_error(errno));
  process_reads.fetch_add(1, std::memory_order_relaxed);
  ++thread_reads;
  return fd;
}

// Gives this thread's count, then the whole process's.
FileReadCounts files_opened_for_reading() {
  return {thread_reads, process_reads.load(std::memory_order_relaxed)};
}

// Adds to this thread's count only; the process total is unchanged.
void detail::count_reads_on_this_thread(std::uint64_t opens) { thread_reads += opens; }

namespace {

// Whole nanoseconds since the epoch in a signed 64-bit value.
std::int64_t nanoseconds_of(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000LL + static_cast<std::int64_t>(time.tv_nsec);
}

// Device, inode, size and both change times. Two identities compare equal only when these fields
// all agree.
FileIdentity identity_of(const struct stat& info) {
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                      static_cast<std::uint64_t>(info.st_size), nanoseconds_of(info.st_mtim),
                      nanoseconds_of(info.st_ctim)};
}

}  // namespace

// stat follows links, so this is the identity of the link's target.
tl::expected<FileIdentity, std::error_code> file_identity(const fs::path& path) {
  if (path.native().find('\0') != std::string::npos) return tl::unexpected(os_error(EINVAL));
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return tl::unexpected(os_error(errno));
  return identity_of(info);
}

// An empty file is never mapped, so data_ stays null and nothing is unmapped.
MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
}

// The source is left empty, so only one object unmaps.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)), identity_(other.identity_) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    identity_ = other.identity_;
  }
  return *this;
}

// Opened non-blocking so a FIFO cannot stall the open; anything but a regular file is then
// refused.
tl::expected<MappedFile, std::error_code> map_file(const fs::path& path) {
  auto fd = open_for_reading(path, ReadOptions{.non_blocking = true});
  if (!fd) return tl::unexpected(fd.error());
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) return tl::unexpected(os_error(errno));
  if (!S_ISREG(info.st_mode)) return tl::unexpected(os_error(S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
  MappedFile mapped;
  mapped.identity_ = identity_of(info);
  // mmap refuses length 0, so an empty file gives identity only, with no data.
  if (info.st_size == 0) return mapped;
  const auto size = static_cast<std::size_t>(info.st_size);
  // The mapping stays valid after the descriptor closes on return. MAP_PRIVATE with PROT_READ
  // means nothing is written back to the file.
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd->get(), 0);
  if (data == MAP_FAILED) return tl::unexpected(os_error(errno));
  mapped.data_ = static_cast<const char*>(data);
  mapped.size_ = size;
  return mapped;
}

namespace {

// A growable buffer for `read_into`: std::string, or raw storage that is
// never zero-filled.
struct RawBuffer {
  // make_unique_for_overwrite leaves the bytes uninitialised, which avoids the zero-fill that
  // resizing a std::string does.
  std::unique_ptr<char[]> data;
  std::size_t capacity = 0;
  char* bytes() { return data.get(); }
  std::size_t size() const { return capacity; }
  // Only the first `keep` bytes are copied into the larger storage.
  void grow_to(std::size_t size, std::size_t keep) {
    auto bigger = std::make_unique_for_overwrite<char[]>(size);
    if (keep > 0) std::memcpy(bigger.get(), data.get(), keep);
    data = std::move(bigger);
    capacity = size;
  }
};

struct StringBuffer {
  std::string text;
  char* bytes() { return text.data(); }
  std::size_t size() const { return text.size(); }
  // resize keeps the existing text by itself, so `keep` is not needed.
  void grow_to(std::size_t size, std::size_t /*keep*/) { text.resize(size); }
};

// Reads to the end, or until `buffer` holds `most` bytes, after the `have`
// bytes it holds already; `have` ends as the bytes it holds. The size hint
// is only that: the file may grow or shrink while it is read. One byte more
// than the hint lets the end show without growing.
template <typename Buffer>
tl::expected<void, std::error_code> read_rest(int fd, bool from_start, std::size_t most, std::uint64_t size_hint,
                                              Buffer& buffer, std::size_t& have) {
  // Nothing is read once `most` bytes are held.
  if (have >= most) return {};
  // Example: a 1000-byte file with no cap gets 1001 bytes, so the read that returns 0 needs no
  // growth. With most 1000 the buffer is min(1000, 999) + 1 = 1000. Without a usable hint, 64 KiB
  // more than held, capped at most.
  buffer.grow_to(size_hint > have ? static_cast<std::size_t>(std::min<std::uint64_t>(size_hint, most - 1)) + 1
                                  : std::min(have + 65536, most),
                 have);
  while (have < most) {
    // Doubles when full, never past `most`. Example: 1001 grows to 2002.
    if (have == buffer.size()) buffer.grow_to(std::min(buffer.size() * 2, most), have);
    // pread reads at offset `have` and leaves the file position alone. So with from_start, the
    // bytes already held stand for the file's first bytes.
    const ssize_t got = from_start
                            ? ::pread(fd, buffer.bytes() + have, buffer.size() - have, static_cast<off_t>(have))
                            : ::read(fd, buffer.bytes() + have, buffer.size() - have);
    if (got < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(os_error(errno));
    }
    // A return of 0 is the end of the file.
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  return {};
}

// Reads to the end (or `at_most` bytes) into `buffer`; the bytes read.
template <typename Buffer>
tl::expected<std::size_t, std::error_code> read_into(int fd, const ReadOptions& options, Buffer& buffer) {
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  if (options.regular_only && (!known || !S_ISREG(st.st_mode))) {
    // The error is fstat's own if fstat failed, EISDIR for a folder, otherwise EINVAL.
    return tl::unexpected(os_error(!known ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  }
  // Pipes and many special files report size 0. They get no hint and are read in 64 KiB steps.
  const std::uint64_t size_hint = known && S_ISREG(st.st_mode) && st.st_size > 0 ? st.st_size : 0;
  std::size_t have = 0;
  // With no at_most the only limit is SIZE_MAX.
  if (auto read = read_rest(fd, options.from_start, options.at_most.value_or(SIZE_MAX), size_hint, buffer, have);
      !read) {
    return tl::unexpected(read.error());
  }
  return have;
}

}  // namespace

// The buffer may have grown past the bytes read; the resize cuts it back to them.
tl::expected<std::string, std::error_code> read_all(int fd, const ReadOptions& options) {
  StringBuffer buffer;
  auto have = read_into(fd, options, buffer);
  if (!have) return tl::unexpected(have.error());
  buffer.text.resize(*have);
  return std::move(buffer.text);
}

// On failure, `bytes` still keeps whatever was read before the error.
tl::expected<void, std::error_code> read_appending(int fd, std::string& bytes, std::uint64_t size_hint,
                                                   const ReadOptions& options) {
  StringBuffer buffer{std::move(bytes)};
  std::size_t have = buffer.text.size();
  auto read = read_rest(fd, options.from_start, options.at_most.value_or(SIZE_MAX), size_hint, buffer, have);
  buffer.text.resize(have);
  bytes = std::move(buffer.text);
  return read;
}

// The descriptor closes when this returns.
tl::expected<std::string, std::error_code> read_file(const fs::path& path, const ReadOptions& options) {
  auto fd = open_for_reading(path, options);
  if (!fd) return tl::unexpected(fd.error());
  return read_all(fd->get(), options);
}

// The storage may be larger than the bytes read; only the first *have bytes are meaningful.
tl::expected<FileBytes, std::error_code> read_file_buffer(const fs::path& path, const ReadOptions& options) {
  auto fd = open_for_reading(path, options);
  if (!fd) return tl::unexpected(fd.error());
  RawBuffer buffer;
  auto have = read_into(fd->get(), options, buffer);
  if (!have) return tl::unexpected(have.error());
  return FileBytes(std::move(buffer.data), *have);
}

// A plain rename, which replaces an existing `to`.
std::error_code rename_file(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
  return os_error(errno);
}

std::error_code remove_file(const fs::path& path) {
  if (::unlink(path.c_str()) == 0) return {};
  return os_error(errno);
}

namespace {

// The mode is masked to permission bits. It applies only when the open creates the file, and the
// umask still acts on it.
FileResult write_whole(const fs::path& path, std::string_view bytes, const InPlaceOptions& options, int flags) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, static_cast<mode_t>(options.mode) & 07777));
  if (!fd.is_open()) return tl::unexpected(step_error(FileStep::Open, errno, path));
  if (int err = write_all(fd.get(), bytes)) return tl::unexpected(step_error(FileStep::Write, err, path));
  if (options.sync) {
    if (int err = sync_file(fd.get())) return tl::unexpected(step_error(FileStep::Sync, err, path));
  }
  // Errors that only appear at close are reported as Write errors.
  if (int err = fd.close()) return tl::unexpected(step_error(FileStep::Write, err, path));
  return {};
}

}  // namespace

// Truncates first, so a failure partway leaves the file holding only part of `bytes`.
FileResult write_file_in_place(const fs::path& path, std::string_view bytes, const InPlaceOptions& options) {
  return write_whole(path, bytes, options, O_TRUNC);
}

FileResult create_new_file(const fs::path& path, std::string_view bytes, const InPlaceOptions& options) {
  auto written = write_whole(path, bytes, options, O_EXCL);
  // The file is removed only if this call created it. An Open failure, such as EEXIST, leaves any
  // existing file untouched.
  if (!written && written.error().step != FileStep::Open) ::unlink(path.c_str());
  return written;
}

namespace detail {

// Hooks nest. Each scope restores the one before it, so scopes must end in reverse order on the
// thread that made them.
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

// O_NOFOLLOW makes the open fail when the final part of the path is a symlink.
tl::expected<FileDescriptor, std::error_code> open_for_writing(const fs::path& path, const WriteOpenOptions& options) {
  if (path.native().find('\0') != std::string::npos) return tl::unexpected(os_error(EINVAL));
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (options.must_not_exist ? O_EXCL : O_TRUNC);
  FileDescriptor fd(::open(path.c_str(), flags, static_cast<mode_t>(options.mode) & 07777));
  if (!fd.is_open()) return tl::unexpected(os_error(errno));
  return fd;
}

// Tries random names with mode 0600, up to 65536 times. Only EEXIST moves on to another name; any
// other error is returned at once.
tl::expected<NewNamedFile, std::error_code> create_uniquely_named_file(const fs::path& folder, std::string_view prefix,
                                                                      std::size_t letters, std::string_view suffix) {
  constexpr unsigned kAttempts = 65536;
  WriteOpenOptions options;
  options.must_not_exist = true;
  options.mode = fs::perms(0600);
  for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name(prefix);
    name += random_letters_and_digits(letters);
    name += suffix;
    fs::path path = folder / name;
    auto fd = open_for_writing(path, options);
    if (fd) return NewNamedFile{std::move(path), std::move(*fd)};
    if (fd.error() != std::errc::file_exists) return tl::unexpected(fd.error());
  }
  return tl::unexpected(os_error(EEXIST));
}

// `root` must already exist. An existing part must be a real folder: lstat makes a link to a
// folder give ENOTDIR. Empty and "." parts are skipped.
std::error_code create_folders_below(const fs::path& root, const fs::path& below) {
  fs::path current = root;
  for (const auto& part : below) {
    if (part.empty() || part == ".") continue;
    current /= part;
    if (::mkdir(current.c_str(), 0777) == 0) continue;
    if (errno != EEXIST) return os_error(errno);
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) return os_error(errno);
    if (!S_ISDIR(st.st_mode)) return os_error(ENOTDIR);
  }
  return {};
}

// Only links at the final part are followed. A missing end is returned as the path to create, so
// writing through a dangling link makes its target.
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
    // One byte more than the size lstat reported; a full buffer then shows that the link text was
    // cut.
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
    // A relative target is taken from the link's folder and is not normalised. Example: /v/a.md ->
    // ../b/a.md gives /v/../b/a.md.
    fs::path next(link);
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
}

namespace {
// Writes smaller than this are gathered into one buffer before reaching the descriptor.
constexpr std::size_t kSinkBuffer = 1 << 20;
}  // namespace

// After an error every later write is dropped. written_ counts bytes accepted, even if a later
// flush fails. Example: 900 KiB buffered plus a 200 KiB write flushes the 900 KiB, then buffers
// the 200 KiB.
void FileSink::write(std::string_view bytes) {
  if (error_ != 0 || bytes.empty()) return;
  written_ += bytes.size();
  if (buffer_.size() + bytes.size() <= kSinkBuffer) {
    if (buffer_.capacity() == 0) buffer_.reserve(kSinkBuffer);
    buffer_.append(bytes);
    return;
  }
  if (flush() != 0) return;
  // A chunk of at least 1 MiB goes straight to the descriptor, skipping the copy.
  if (bytes.size() >= kSinkBuffer) {
    error_ = write_all(fd_, bytes);
  } else {
    buffer_.append(bytes);
  }
}

// The buffer is emptied even when the write fails; the first error stays in error_.
int FileSink::flush() {
  if (error_ == 0 && !buffer_.empty()) error_ = write_all(fd_, buffer_);
  buffer_.clear();
  return error_;
}

FileResult replace_file(const fs::path& target, std::string_view bytes, const AtomicWriteOptions& options) {
  return replace_file_with(
      target,
      [bytes](FileSink& sink) {
        sink.write(bytes);
        return std::error_code();
      },
      options);
}

// Writes to a fresh temp file beside the real target, sets its owner and mode, fills and syncs it,
// renames it over the target, then syncs the folder. The target is never seen half written.
FileResult replace_file_with(const fs::path& target, const FileContent& content, const AtomicWriteOptions& options) {
  auto refuse = [&](int err) -> FileResult { return tl::unexpected(step_error(FileStep::Target, err, target)); };
  if (target.empty()) return refuse(ENOENT);
  // A NUL byte would cut the path short at the system calls.
  if (target.native().find('\0') != std::string::npos) return refuse(EINVAL);
  fs::path file = target;
  // lstat sees the entry itself, so even a dangling link counts as existing.
  if (options.must_not_exist) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0) return refuse(EEXIST);
  } else {
    // Otherwise the write lands at the end of any link chain, so links stay links and their target
    // gets the new content.
    auto resolved = end_of_link_chain(target);
    if (!resolved) return refuse(resolved.error().value());
    file = std::move(*resolved);
  }
  const std::string name = file.filename().string();
  // A path ending in a slash has an empty file name, which means a folder.
  if (name.empty() || name == "." || name == "..") return refuse(EISDIR);
  // A bare name lives in the current folder.
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");

  // An explicit mode wins. Otherwise 0666 is given at the open, so the umask reduces it, or else
  // 0644. An existing regular file's own mode then replaces this.
  mode_t mode = options.mode ? static_cast<mode_t>(*options.mode) & 07777 : options.umask_applies ? 0666 : kDefaultMode;
  bool exists = false;
  std::optional<std::pair<uid_t, gid_t>> owner;
  struct stat existing {};
  // Something other than a folder or regular file, such as a FIFO, is replaced by a regular file
  // with the mode chosen above.
  if (!options.must_not_exist && ::stat(file.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return refuse(EISDIR);
    if (S_ISREG(existing.st_mode)) {
      exists = true;
      mode = existing.st_mode & 07777;
      owner = std::pair{existing.st_uid, existing.st_gid};
    }
  }
  // A new file made through the umask takes its mode at the open.
  const bool mode_at_open = options.umask_applies && !exists;

  // Runs before this write makes its own temp file.
  remove_stale_temp_files(folder, name);

  fs::path temp;
  FileDescriptor fd;
  // Up to 100 names are tried. EEXIST moves on to the next counter value; any other error ends the
  // write. Without the umask, the temp is 0600 until fchmod sets the real mode.
  for (int attempt = 0; attempt < 100 && !fd.is_open(); ++attempt) {
    std::string suffix = "." + std::to_string(::getpid()) + "." + std::to_string(temp_counter++) + ".tmp";
    temp = folder / sibling_name(".", name, suffix);
    fd = FileDescriptor(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_at_open ? mode : 0600));
    if (!fd.is_open() && errno != EEXIST) return tl::unexpected(step_error(FileStep::Open, errno, temp));
  }
  if (!fd.is_open()) return tl::unexpected(step_error(FileStep::Open, EEXIST, temp));

  // Removes the temp file. A Rename error names the target; other errors name the temp.
  auto abandon = [&](FileStep step, std::error_code err) -> FileResult {
    (void)fd.close();
    ::unlink(temp.c_str());
    return tl::unexpected(FileError{step, err, step == FileStep::Rename ? target : temp});
  };
  if (owner && (owner->first != ::geteuid() || owner->second != ::getegid())) {
    // Keeps the owner when we may (we are root, or only the group differs
    // and we belong to it); otherwise the file becomes ours, as with any
    // editor that saves by renaming. Before fchmod: a change of owner
    // clears set-user-ID bits.
    [[maybe_unused]] int ignored = ::fchown(fd.get(), owner->first, owner->second);
  }
  // The mode comes after fchown, whose change of owner would clear set-user-ID bits.
  if (!mode_at_open && ::fchmod(fd.get(), mode) != 0) return abandon(FileStep::Write, os_error(errno));
  {
    FileSink sink(fd.get());
    std::error_code failed;
    // If content throws, the temp file is removed and the exception passes on.
    try {
      failed = content(sink);
    } catch (...) {
      (void)abandon(FileStep::Write, {});
      throw;
    }
    if (failed) return abandon(FileStep::Write, failed);
    // Content written in pieces may still sit in the sink's buffer until this flush.
    if (int err = sink.flush()) return abandon(FileStep::Write, os_error(err));
  }
  // Without this sync a crash after the rename could leave the target name on empty or partial
  // data.
  if (int err = sync_file(fd.get())) return abandon(FileStep::Sync, os_error(err));
  if (int err = fd.close()) return abandon(FileStep::Write, os_error(err));
  // Refusal is reported as BeforeRename. The temp is removed and the target is untouched.
  if (options.before_rename) {
    if (std::error_code refused = options.before_rename(temp)) return abandon(FileStep::BeforeRename, refused);
  }
  if (before_rename_hook != nullptr && *before_rename_hook) {
    if (std::error_code injected = (*before_rename_hook)(temp)) return abandon(FileStep::Rename, injected);
  }
  // The no-replace move makes a file that appeared since the check give EEXIST instead of being
  // overwritten.
  if (options.must_not_exist) {
    if (int err = place_new_file(temp, file)) return abandon(FileStep::Rename, os_error(err));
  } else if (::rename(temp.c_str(), file.c_str()) != 0) {
    return abandon(FileStep::Rename, os_error(errno));
  }
  // From here the new content is in place; a failure only means it may not
  // yet have reached the disk.
  if (int err = sync_folder(folder)) return tl::unexpected(step_error(FileStep::SyncFolder, err, folder));
  return {};
}

// Only the error code is kept; the failed step and path are dropped.
AtomicWriteResult write_file_atomically(const fs::path& target, std::string_view bytes,
                                        const AtomicWriteOptions& options) {
  auto replaced = replace_file(target, bytes, options);
  if (!replaced) return tl::unexpected(replaced.error().code);
  return {};
}

}  // namespace brelto
