#include "vault/cache/cache_bytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "paths/path_forms.hpp"

namespace brelto::vault::cache {

namespace {

std::string read_error(const std::filesystem::path& file, int code) {
  return fmt::format("Failed to read cache {}: {}", paths::path_to_text(file),
                     std::error_code(code, std::system_category()).message());
}

}  // namespace

Result<std::optional<CacheBytes>> read_cache_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<CacheBytes>();
    return fail(read_error(file, errno));
  }
  // Sized from the metadata with one spare byte, so that the end of the file
  // shows in the same read; grown if the file grows meanwhile.
  struct stat info {};
  std::size_t capacity = 4096;
  if (::fstat(fd, &info) == 0 && info.st_size > 0) capacity = static_cast<std::size_t>(info.st_size) + 1;
  auto data = std::make_unique_for_overwrite<char[]>(capacity);
  std::size_t used = 0;
  for (;;) {
    if (used == capacity) {
      auto bigger = std::make_unique_for_overwrite<char[]>(capacity * 2);
      std::memcpy(bigger.get(), data.get(), used);
      data = std::move(bigger);
      capacity *= 2;
    }
    const ssize_t got = ::read(fd, data.get() + used, capacity - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      return fail(read_error(file, code));
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return std::optional<CacheBytes>(CacheBytes(std::move(data), used));
}

}  // namespace brelto::vault::cache
