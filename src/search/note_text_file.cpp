/*
 * Reads a note file for the search and gets its birth and modification times through statx.
 * read_note_text opens the file non-blocking and regular-only, reads all of it, and drops any text
 * that is not UTF-8. note_file_times requests both timestamps and keeps each one only when the
 * kernel sets its bit in stx_mask.
 */
#include "search/note_text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

#include "base/atomic_file.hpp"
#include "search/search_text.hpp"
#include "text/utf8.hpp"

namespace brelto::search {

namespace {

std::optional<std::uint64_t> whole_seconds(const struct statx_timestamp& time) {
  // A time before 1970 has negative seconds; it is dropped so it does not wrap to a huge unsigned
  // value.
  if (time.tv_sec < 0) return std::nullopt;
  return static_cast<std::uint64_t>(time.tv_sec);
}

}  // namespace

std::optional<std::string> read_note_text(const std::filesystem::path& path) {
  // Non-blocking, so that a note replaced by a pipe cannot stall the search;
  // only regular files are read.
  ReadOptions options;
  options.non_blocking = true;
  options.regular_only = true;
  auto fd = open_for_reading(path, options);
  if (!fd) return std::nullopt;
  auto text = read_all(fd->get(), options);
  if (!text || !text::is_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

NoteFileTimes note_file_times(const std::filesystem::path& path) {
  struct statx info {};
  NoteFileTimes times;
  // If statx fails, both times stay absent.
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &info) != 0) return times;
  if ((info.stx_mask & STATX_BTIME) != 0) times.created = whole_seconds(info.stx_btime);
  if ((info.stx_mask & STATX_MTIME) != 0) times.modified = whole_seconds(info.stx_mtime);
  return times;
}

}  // namespace brelto::search
