#include "search/note_text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "search/search_text.hpp"
#include "text/utf8.hpp"

namespace brelto::search {

namespace {

thread_local std::uint64_t note_reads = 0;

std::optional<std::uint64_t> whole_seconds(const struct statx_timestamp& time) {
  if (time.tv_sec < 0) return std::nullopt;
  return static_cast<std::uint64_t>(time.tv_sec);
}

bool read_all(int fd, std::string& out) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // One byte more than the size, so that the end is seen without growing;
  // a file that grew since fstat is still read to its end.
  out.resize(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t have = 0;
  for (;;) {
    if (have == out.size()) out.resize(out.size() * 2);
    const ssize_t got = ::read(fd, out.data() + have, out.size() - have);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  out.resize(have);
  return true;
}

}  // namespace

std::optional<std::string> read_note_text(const std::filesystem::path& path) {
  // Non-blocking, so that a note replaced by a pipe cannot stall the search;
  // only regular files are read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  ++note_reads;
  std::string text;
  const bool ok = read_all(fd, text);
  ::close(fd);
  if (!ok || !text::is_utf8(text)) return std::nullopt;
  return text;
}

std::uint64_t note_reads_on_this_thread() { return note_reads; }

NoteFileTimes note_file_times(const std::filesystem::path& path) {
  struct statx info {};
  NoteFileTimes times;
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &info) != 0) return times;
  if ((info.stx_mask & STATX_BTIME) != 0) times.created = whole_seconds(info.stx_btime);
  if ((info.stx_mask & STATX_MTIME) != 0) times.modified = whole_seconds(info.stx_mtime);
  return times;
}

}  // namespace brelto::search
