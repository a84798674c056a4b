#include "doc_cache/doc_cache_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "vault/cache/cache_root.hpp"

namespace brelto::doc_cache {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int code) { return std::error_code(code, std::system_category()).message(); }

// 0 or the errno of the first failure.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return 0;
}

int sync_file(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

Status write_doc_cache_bytes(const fs::path& cache_file, std::string_view bytes) {
  const fs::path folder = cache_file.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(fmt::format("Failed to create {}: {}", folder.string(), ec.message()));
  }

  // What an older writer or a crash left under the plain ".tmp" name goes.
  // Our own temporary file has a name no other writer uses, so two writers
  // never remove or rename each other's half-written file.
  std::error_code ignored;
  fs::remove(fs::path(cache_file.native() + ".tmp"), ignored);
  const fs::path temp = vault_cache::cache_temp_path(cache_file);

  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return fail(fmt::format("Failed to create {}: {}", temp.string(), errno_text(errno)));
  int error = write_all(fd, bytes);
  if (error == 0) error = sync_file(fd);
  if (error != 0) {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(fmt::format("Failed to write {}: {}", temp.string(), errno_text(error)));
  }
  ::close(fd);
  if (::rename(temp.c_str(), cache_file.c_str()) != 0) {
    const int rename_error = errno;
    ::unlink(temp.c_str());
    return fail(fmt::format("Failed to replace {}: {}", cache_file.string(), errno_text(rename_error)));
  }
  return {};
}

}  // namespace brelto::doc_cache
