/*
 * Reads a cache file whole into one buffer and tells a missing file apart from a failed read.
 */
#include "vault/cache/cache_bytes.hpp"

#include <cerrno>

#include <fmt/core.h>

#include "paths/path_forms.hpp"

namespace brelto::vault::cache {

Result<std::optional<CacheBytes>> read_cache_file(const std::filesystem::path& file) {
  auto bytes = read_file_buffer(file);
  if (bytes) return std::optional<CacheBytes>(std::move(*bytes));
  // Only a missing file gives the empty optional; any other error becomes a message.
  if (bytes.error() == std::errc::no_such_file_or_directory) return std::optional<CacheBytes>();
  return fail(fmt::format("Failed to read cache {}: {}", paths::path_to_text(file), bytes.error().message()));
}

}  // namespace brelto::vault::cache
