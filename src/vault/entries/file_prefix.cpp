#include "vault/entries/file_prefix.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "base/atomic_file.hpp"

namespace brelto::vault {
namespace {

constexpr std::string_view not_regular = "Not a regular file";

}  // namespace

Result<std::string> read_file_prefix(const std::filesystem::path& path, std::size_t limit) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  ReadOptions options;
  options.non_blocking = true;
  options.at_most = limit;
  auto fd = open_for_reading(path, options);
  if (!fd) return fail(errno_text(fd.error().value()));
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) return fail(errno_text(errno));
  if (S_ISDIR(info.st_mode)) return fail(errno_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return fail(std::string(not_regular));
  // A file that grew since fstat keeps being read up to the limit.
  auto bytes = read_all(fd->get(), options);
  if (!bytes) return fail(errno_text(bytes.error().value()));
  return std::move(*bytes);
}

Status refuse_special_file(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return {};
  return fail(std::string(not_regular));
}

}  // namespace brelto::vault
