#pragma once
// The one file layer every reader and writer of the app goes through.
//
// Whole-file replacement leaves the old content or the new one, never a
// mix: the bytes go to a uniquely named temp file in the target's folder,
// are flushed, and the temp file is renamed over the target; the folder is
// flushed after. A symlink is written through to the file at the end of its
// chain and stays a link: the one link rule for every replacing writer.
// Errors are the system's own codes.
//
// No locking here: callers that need writers to take turns add it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <tl/expected.hpp>

namespace brelto {

// The system's text for an errno value.
std::string errno_text(int err);

// Owns an open file descriptor and closes it once.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  int release();
  // 0 or the errno of the close.
  int close();

 private:
  int fd_ = -1;
};

// An exclusive advisory lock (flock) on the open file behind `fd`, waiting
// for it unless `wait` is false; interrupted calls are retried. 0,
// EWOULDBLOCK when another open file holds it and `wait` is false, or the
// errno (ENOLCK, EOPNOTSUPP... where the file system has no such locks).
// The lock goes with the last descriptor of that open file.
int lock_file(int fd, bool wait);

// Writes every byte, retrying short writes and interrupted calls; 0 or the
// errno of the first failure.
int write_all(int fd, std::string_view bytes);

// Flushes a file to disk, retrying interrupted calls; 0 or the errno.
int sync_file(int fd);

// Flushes a folder's entries; a file system that cannot flush a folder
// counts as done. 0 or the errno.
int sync_folder(const std::filesystem::path& folder);

// A plain rename that replaces what stands at `to`.
std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the file at `path` (unlink): a link goes itself, never what it
// names, and a folder fails instead of going when empty.
std::error_code remove_file(const std::filesystem::path& path);

struct ReadOptions {
  // Opens without waiting: a FIFO standing where a file is expected cannot
  // stall the reader.
  bool non_blocking = false;
  // Anything but a regular file is refused (`EISDIR` for a folder, else
  // `EINVAL`) and never read.
  bool regular_only = false;
  // Reads no more than this (a limit + 1 tells a file over the limit).
  std::optional<std::size_t> at_most{};
  // `read_all` reads from the file's start and leaves its offset alone.
  bool from_start = false;
};

// Opens `path` for reading; a path with a NUL byte is refused (`EINVAL`).
tl::expected<FileDescriptor, std::error_code> open_for_reading(const std::filesystem::path& path,
                                                               const ReadOptions& options = {});

// How many files `open_for_reading` has opened, by this thread and by the
// whole process: the one count of file reads that tests and diagnostics
// read (as a difference around the work they measure).
struct FileReadCounts {
  std::uint64_t this_thread = 0;
  std::uint64_t process = 0;
};
FileReadCounts files_opened_for_reading();

namespace detail {
// Adds opens made on helper threads to this thread's count (parallel_for).
void count_reads_on_this_thread(std::uint64_t opens);
}  // namespace detail

// The rest of an open file, to its end or `at_most` bytes.
tl::expected<std::string, std::error_code> read_all(int fd, const ReadOptions& options = {});

// `read_all` appended to `bytes`, for a caller that has stat'ed the open
// file already: `size_hint` (the size it saw) sizes the buffer and no stat
// is made, so `regular_only` is the caller's to check. `at_most` counts the
// bytes `bytes` held before. On an error `bytes` keeps what was read.
tl::expected<void, std::error_code> read_appending(int fd, std::string& bytes, std::uint64_t size_hint,
                                                   const ReadOptions& options = {});

// `open_for_reading` and `read_all` in one.
tl::expected<std::string, std::error_code> read_file(const std::filesystem::path& path,
                                                     const ReadOptions& options = {});

// A file's bytes in one buffer that is never zero-filled first, for the
// files that run to megabytes and are read on every scan (the note cache).
class FileBytes {
 public:
  FileBytes() = default;
  FileBytes(std::unique_ptr<char[]> data, std::size_t size) : data_(std::move(data)), size_(size) {}

  std::string_view view() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

// `read_file` into a `FileBytes`.
tl::expected<FileBytes, std::error_code> read_file_buffer(const std::filesystem::path& path,
                                                         const ReadOptions& options = {});

// What tells one state of a file from another without reading it: a file
// replaced by rename is another inode, one written in place has another
// size or change time.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of what `path` names (links followed).
tl::expected<FileIdentity, std::error_code> file_identity(const std::filesystem::path& path);

// A regular file mapped read-only, for large files read in parts (pages are
// read as they are touched) or shared between threads. The view stays valid
// while the object lives, even after the file is replaced or removed; a file
// changed in place would change under it, which the app's writers never do
// (they replace). An empty file maps to an empty view.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::string_view view() const { return {data_, size_}; }
  std::size_t size() const { return size_; }
  // The file as it was when mapped.
  const FileIdentity& identity() const { return identity_; }

 private:
  friend tl::expected<MappedFile, std::error_code> map_file(const std::filesystem::path& path);
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  FileIdentity identity_{};
};

// Maps `path` (opened through `open_for_reading`, so it counts as a read);
// anything but a regular file is refused as with `regular_only`.
tl::expected<MappedFile, std::error_code> map_file(const std::filesystem::path& path);

// Which step of a write failed, and on which file: the temp file for the
// temp file's own steps, else the target.
enum class FileStep { Target, Open, Write, Sync, BeforeRename, Rename, SyncFolder };

struct FileError {
  FileStep step = FileStep::Target;
  std::error_code code;
  std::filesystem::path file;
};

using FileResult = tl::expected<void, FileError>;

// Runs once the temp file is fully written and flushed, right before the
// rename; an error abandons the replacement as a failed rename would.
using BeforeRename = std::function<std::error_code(const std::filesystem::path& temp_file)>;

struct AtomicWriteOptions {
  // Permissions of a file that does not exist yet (0644 when unset). An
  // existing file keeps its own mode (and owner, where allowed).
  std::optional<std::filesystem::perms> mode{};
  // Create only: fails with `std::errc::file_exists` when anything, a link
  // included, already stands at the target. Never replaces.
  bool must_not_exist = false;
  // A new file's mode is `mode` (0666 when unset) less the umask, as a
  // plain create would give it.
  bool umask_applies = false;
  BeforeRename before_rename{};
};

// A new file gets `mode` less the umask, as a plain create with that mode
// would give it; an existing one keeps its own.
inline AtomicWriteOptions created_through_umask(std::filesystem::perms mode = std::filesystem::perms(0666)) {
  AtomicWriteOptions options;
  options.mode = mode;
  options.umask_applies = true;
  return options;
}

using AtomicWriteResult = tl::expected<void, std::error_code>;

FileResult replace_file(const std::filesystem::path& target, std::string_view bytes,
                        const AtomicWriteOptions& options = {});

// Buffered output to the temp file of `replace_file_with`: small pieces are
// gathered, large ones written straight through. After the first failure
// every write is dropped and `error()` holds its cause.
class FileSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  void write(std::string_view bytes);
  void put(char c) { write(std::string_view(&c, 1)); }
  // Writes what is gathered; 0 or the errno of the first failure.
  int flush();
  int error() const { return error_; }
  std::uint64_t written() const { return written_; }

 private:
  int fd_;
  int error_ = 0;
  std::uint64_t written_ = 0;
  std::string buffer_;
};

// Produces the new content into the sink; an error abandons the
// replacement at `FileStep::Write` with that cause.
using FileContent = std::function<std::error_code(FileSink& sink)>;

// `replace_file` with content written as it is produced, so a large file
// never needs to be held whole in memory first.
FileResult replace_file_with(const std::filesystem::path& target, const FileContent& content,
                             const AtomicWriteOptions& options = {});

// `replace_file` for callers that need only the cause.
AtomicWriteResult write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                        const AtomicWriteOptions& options = {});

struct InPlaceOptions {
  // Of a file that does not exist yet, less the umask.
  std::filesystem::perms mode = std::filesystem::perms(0666);
  bool sync = true;
};

// Creates or truncates `path` and writes it whole (flushed unless asked
// not to). A failure leaves whatever was written.
FileResult write_file_in_place(const std::filesystem::path& path, std::string_view bytes,
                               const InPlaceOptions& options = {});

// The same for a file that must not exist yet: a taken name fails at
// `FileStep::Open` with `std::errc::file_exists` and nothing touched; a
// failed write removes the new file again. Never replaces.
FileResult create_new_file(const std::filesystem::path& path, std::string_view bytes,
                           const InPlaceOptions& options = {});

struct WriteOpenOptions {
  // Of a file that does not exist yet, less the umask.
  std::filesystem::perms mode = std::filesystem::perms(0666);
  // Fails with `std::errc::file_exists` when anything, a link included,
  // stands at the path; otherwise an existing file is truncated.
  bool must_not_exist = false;
};

// Opens `path` for writing, creating it or truncating it. A symlink at
// `path` is never followed (`ELOOP`), so a link planted where a file is
// written cannot send the bytes elsewhere; a path with a NUL byte is
// refused (`EINVAL`). The caller writes with `write_all` and closes.
tl::expected<FileDescriptor, std::error_code> open_for_writing(const std::filesystem::path& path,
                                                               const WriteOpenOptions& options = {});

struct NewNamedFile {
  std::filesystem::path path;
  FileDescriptor fd;
};

// Creates a new, empty file in `folder` named `prefix`, `letters` random
// ASCII letters or digits and `suffix`, never replacing anything; a taken
// name draws another, at most 65536 times (then `EEXIST`).
tl::expected<NewNamedFile, std::error_code> create_uniquely_named_file(const std::filesystem::path& folder,
                                                                      std::string_view prefix, std::size_t letters,
                                                                      std::string_view suffix);

// Creates every missing folder of the relative path `below` inside `root`
// (which must exist), one component at a time. A component that already
// stands there must be a real folder: a symlink, even one to a folder, or a
// file fails with `ENOTDIR`, so nothing is ever created through a link.
std::error_code create_folders_below(const std::filesystem::path& root, const std::filesystem::path& below);

// Moves `from` to `to` without ever replacing what stands at `to`: fails
// with `std::errc::file_exists` when anything, a link included, is there.
AtomicWriteResult move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Follows symlinks from `start` to the first path that is not one (or does
// not exist yet); relative links resolve against their own folder.
tl::expected<std::filesystem::path, std::error_code> end_of_link_chain(const std::filesystem::path& start);

}  // namespace brelto
