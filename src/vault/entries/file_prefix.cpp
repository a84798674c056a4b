/*
 * Opens a note without blocking and takes its kind, times and size from the descriptor, so what is
 * checked is exactly the file later read. Reads then append to a caller's buffer up to a limit.
 * refuse_special_file instead checks by path, for readers that open the file themselves.
 */
#include "vault/entries/file_prefix.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace brelto::vault {
namespace {

constexpr std::string_view not_regular = "Not a regular file";

}  // namespace

Result<OpenedFile> open_regular_file(const std::filesystem::path& path) {
  ReadOptions options;
  options.non_blocking = true;
  auto fd = open_for_reading(path, options);
  // Only the system's cause text is kept; callers add their own words.
  if (!fd) return fail(errno_text(fd.error().value()));
  // One statx on the descriptor: the kind, and the times and size the
  // entry carries (the birth time fstat does not give).
  struct statx info {};
  if (::statx(fd->get(), "", AT_EMPTY_PATH, STATX_TYPE | STATX_MTIME | STATX_BTIME | STATX_SIZE, &info) != 0) {
    return fail(errno_text(errno));
  }
  // A folder gets the system's "Is a directory" text rather than "Not a regular file".
  if (S_ISDIR(info.stx_mode)) return fail(errno_text(EISDIR));
  if (!S_ISREG(info.stx_mode)) return fail(std::string(not_regular));
  return OpenedFile{std::move(*fd), note_file::file_times_of(info)};
}

Status read_more(const OpenedFile& file, std::string& bytes, std::size_t limit) {
  ReadOptions options;
  options.at_most = limit;
  // The size seen at open is passed only as a hint; the limit bounds the read.
  if (auto read = read_appending(file.fd.get(), bytes, file.times.size, options); !read) {
    return fail(errno_text(read.error().value()));
  }
  return {};
}

Status refuse_special_file(const std::filesystem::path& path) {
  struct stat info {};
  // A path that cannot be stat'ed passes here, and the reader's own open then reports it.
  if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return {};
  return fail(std::string(not_regular));
}

}  // namespace brelto::vault
