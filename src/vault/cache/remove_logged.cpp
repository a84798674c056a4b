/*
 * Unlinks a file, staying silent on success or ENOENT and logging any other errno's message at
 * warn.
 */
#include "vault/cache/remove_logged.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "log/log.hpp"
#include "paths/path_forms.hpp"
#include "vault/cache/cache_log.hpp"

namespace brelto::vault::cache {

void remove_file_logged(const std::filesystem::path& file, std::string_view label) {
  if (::unlink(file.c_str()) == 0 || errno == ENOENT) return;
  // errno is turned into text before the log call, which could change it.
  const std::string cause = std::error_code(errno, std::system_category()).message();
  log::warn(cache_log_target, "Failed to remove {} {}: {}", label, paths::path_to_text(file), cause);
}

}  // namespace brelto::vault::cache
