#include "vault/entries/file_prefix.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <utility>

namespace brelto::vault {
namespace {

constexpr std::string_view not_regular = "Not a regular file";

std::optional<std::int64_t> known_unix_seconds(std::int64_t seconds) {
  if (seconds < 0) return std::nullopt;
  return seconds;
}

}  // namespace

Result<OpenedFile> open_regular_file(const std::filesystem::path& path) {
  ReadOptions options;
  options.non_blocking = true;
  auto fd = open_for_reading(path, options);
  if (!fd) return fail(errno_text(fd.error().value()));
  // One statx on the descriptor: the kind, and the times and size the
  // entry carries (the birth time fstat does not give).
  struct statx info {};
  if (::statx(fd->get(), "", AT_EMPTY_PATH, STATX_TYPE | STATX_MTIME | STATX_BTIME | STATX_SIZE, &info) != 0) {
    return fail(errno_text(errno));
  }
  if (S_ISDIR(info.stx_mode)) return fail(errno_text(EISDIR));
  if (!S_ISREG(info.stx_mode)) return fail(std::string(not_regular));
  OpenedFile file{std::move(*fd), {}};
  file.times.modified = known_unix_seconds(info.stx_mtime.tv_sec);
  if ((info.stx_mask & STATX_BTIME) != 0) file.times.created = known_unix_seconds(info.stx_btime.tv_sec);
  file.times.size = info.stx_size;
  return file;
}

Status read_more(const OpenedFile& file, std::string& bytes, std::size_t limit) {
  std::size_t have = bytes.size();
  if (have >= limit) return {};
  // Room for the size seen at the open and one byte more, so that the end
  // shows without growing the buffer.
  const std::uint64_t expected = file.times.size;
  const std::size_t room =
      expected > have ? static_cast<std::size_t>(std::min<std::uint64_t>(expected, limit)) + 1 : have + 65536;
  bytes.resize(std::min(room, limit));
  while (have < limit) {
    if (have == bytes.size()) bytes.resize(std::min(bytes.size() * 2, limit));
    const ssize_t got = ::read(file.fd.get(), bytes.data() + have, bytes.size() - have);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      bytes.resize(have);
      return fail(errno_text(error));
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  bytes.resize(have);
  return {};
}

Status refuse_special_file(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return {};
  return fail(std::string(not_regular));
}

}  // namespace brelto::vault
