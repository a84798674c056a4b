/*
 * Reads single notes from disk at different strictness. `read_utf8_file` and
 * `read_regular_utf8_file` only check the bytes. `read_existing_file` first stats the path and
 * insists on a regular file, and `read_note_text` adds the UTF-8 check on top of it. `file_times`
 * stats a path with statx, and `file_times_of` turns the result into optional Unix seconds and a
 * size.
 */
#include "note_file/note_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/text.hpp"
#include "paths/path_text.hpp"

namespace brelto::note_file {
namespace {

std::optional<std::int64_t> unix_seconds(std::int64_t seconds) {
  // Times before 1970 become none rather than a negative count.
  if (seconds < 0) return std::nullopt;
  return seconds;
}

}  // namespace

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
  auto bytes = read_file(path);
  if (!bytes) return fail("Failed to read " + path.string() + ": " + bytes.error().message());
  // Bad bytes get the same "Failed to read" form as an I/O failure, with only the cause differing.
  if (!is_valid_utf8(*bytes)) return fail("Failed to read " + path.string() + ": stream did not contain valid UTF-8");
  return std::move(*bytes);
}

tl::expected<std::string, std::error_code> read_regular_utf8_file(const std::filesystem::path& path) {
  ReadOptions options;
  options.non_blocking = true;
  options.regular_only = true;
  auto bytes = read_file(path, options);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) return tl::unexpected(std::make_error_code(std::errc::illegal_byte_sequence));
  return bytes;
}

Result<std::string> read_existing_file(const std::filesystem::path& path) {
  struct stat st {};
  // A NUL in the path, or any stat failure (including a permission error), is reported as not
  // existing.
  if (paths::has_nul(path) || ::stat(path.c_str(), &st) != 0) return fail("File does not exist: " + path.string());
  // stat follows symlinks, so a link to a regular file passes this check.
  if (!S_ISREG(st.st_mode)) return fail("Path is not a file: " + path.string());
  auto content = read_file(path);
  if (!content) return fail("Failed to read " + path.string() + ": " + content.error().message());
  return std::move(*content);
}

Result<std::string> read_note_text(const std::filesystem::path& path) {
  auto bytes = read_existing_file(path);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) return fail("File is not valid UTF-8 text: " + path.string());
  return bytes;
}

Result<bool> note_content_equals(const std::filesystem::path& path, std::string_view expected) {
  auto bytes = read_existing_file(path);
  // Only read errors are reported as errors; a mismatch is a successful false. The comparison is
  // byte for byte, with no line-ending normalization.
  if (!bytes) return tl::unexpected(bytes.error());
  return std::string_view(*bytes) == expected;
}

Result<FileTimes> file_times(const std::filesystem::path& path) {
  // The NUL is checked before statx because `c_str()` would stop at it. It is reported as EINVAL.
  if (paths::has_nul(path)) return fail("Failed to stat " + path.string() + ": " + errno_text(EINVAL));
  struct statx st {};
  // Flags 0 make statx follow a final symlink.
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME | STATX_SIZE, &st) != 0) {
    return fail("Failed to stat " + path.string() + ": " + errno_text(errno));
  }
  return file_times_of(st);
}

FileTimes file_times_of(const struct ::statx& info) {
  FileTimes times;
  times.modified = unix_seconds(info.stx_mtime.tv_sec);
  // Birth time is used only when the kernel marks it in `stx_mask`; otherwise `created` stays
  // none.
  if ((info.stx_mask & STATX_BTIME) != 0) times.created = unix_seconds(info.stx_btime.tv_sec);
  times.size = info.stx_size;
  return times;
}

}  // namespace brelto::note_file
