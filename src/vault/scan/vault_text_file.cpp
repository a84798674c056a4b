#include "vault/scan/vault_text_file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "base/atomic_file.hpp"
#include "base/text.hpp"
#include "paths/path_forms.hpp"
#include "paths/path_text.hpp"
#include "vault/entries/file_kind.hpp"

namespace brelto::vault {
namespace {

// At most limit + 1 bytes of a regular file; no special file is ever read
// (a FIFO would block, a device could be endless).
ReadOptions bounded_read() {
  ReadOptions options;
  options.non_blocking = true;
  options.regular_only = true;
  options.at_most = vault_text_file_limit + 1;
  return options;
}

}  // namespace

Result<std::string> read_vault_text_file(const std::filesystem::path& path) {
  if (file_kind_for_path(path) != file_kind::text) return fail(std::string(vault_file_not_text));
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return fail("Failed to read " + paths::path_to_text(path) + ": " + errno_text(errno));
  }
  if (static_cast<std::uint64_t>(info.st_size) > vault_text_file_limit) return fail(std::string(vault_file_too_large));
  if (!S_ISREG(info.st_mode)) return fail(std::string(vault_file_not_utf8));

  auto text = read_file(path, bounded_read());
  if (!text) return fail(std::string(vault_file_not_utf8));
  // The file grew after its size was checked.
  if (text->size() > vault_text_file_limit) return fail(std::string(vault_file_too_large));
  if (!is_valid_utf8(*text)) return fail(std::string(vault_file_not_utf8));
  return std::move(*text);
}

}  // namespace brelto::vault
