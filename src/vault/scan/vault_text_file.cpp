#include "vault/scan/vault_text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/text.hpp"
#include "vault/entries/file_kind.hpp"
#include "vault/entries/path_text.hpp"

namespace brelto::vault {
namespace {

enum class ReadOutcome { ok, failed, too_large };

// At most limit + 1 bytes of a regular file; no special file is ever opened
// for reading (a FIFO would block, a device could be endless).
ReadOutcome read_bounded(const std::filesystem::path& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return ReadOutcome::failed;
  struct stat info {};
  ReadOutcome outcome = ReadOutcome::ok;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) outcome = ReadOutcome::failed;
  char buffer[65536];
  while (outcome == ReadOutcome::ok) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      outcome = ReadOutcome::failed;
      break;
    }
    out.append(buffer, static_cast<std::size_t>(got));
    // The file grew after its size was checked.
    if (out.size() > vault_text_file_limit) outcome = ReadOutcome::too_large;
  }
  ::close(fd);
  return outcome;
}

}  // namespace

Result<std::string> read_vault_text_file(const std::filesystem::path& path) {
  if (file_kind_for_path(path) != file_kind::text) return fail(std::string(vault_file_not_text));
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return fail("Failed to read " + path_text(path) + ": " + std::generic_category().message(errno));
  }
  if (static_cast<std::uint64_t>(info.st_size) > vault_text_file_limit) return fail(std::string(vault_file_too_large));
  if (!S_ISREG(info.st_mode)) return fail(std::string(vault_file_not_utf8));

  std::string text;
  switch (read_bounded(path, text)) {
    case ReadOutcome::ok:
      break;
    case ReadOutcome::too_large:
      return fail(std::string(vault_file_too_large));
    case ReadOutcome::failed:
      return fail(std::string(vault_file_not_utf8));
  }
  if (!is_valid_utf8(text)) return fail(std::string(vault_file_not_utf8));
  return text;
}

}  // namespace brelto::vault
