/*
 * Finds the per-user cache folder and makes the parent folders of cache files.
 */
#include "vault/cache/cache_root.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

#include <fmt/core.h>

#include "base/text.hpp"
#include "platform/app_folders.hpp"
#include "platform/paths.hpp"

namespace brelto::vault::cache {

namespace fs = std::filesystem;

fs::path cache_root_dir() {
  // A value that is not valid UTF-8 is ignored and the next choice is tried.
  if (const char* value = std::getenv("brelto_cache_dir"); value != nullptr && is_valid_utf8(value)) {
    return fs::path(value);
  }
  if (auto profile = platform::resolve_known_folders().profile) return *profile / ".brelto" / "cache";
  if (auto fallback = platform::APP_CACHE_ROOT.get()) return *fallback;
  return fs::path("~") / ".brelto" / "cache";
}

Status ensure_cache_parent_dir(const fs::path& file) {
  const fs::path parent = file.parent_path();
  if (parent.empty()) return {};
  std::error_code error;
  fs::create_directories(parent, error);
  // A creation error is ignored when the parent is a directory afterwards, so a folder that
  // already exists is not a failure.
  if (error && !fs::is_directory(parent)) {
    return fail(fmt::format("Failed to create cache directory {}: {}", parent.string(), error.message()));
  }
  return {};
}

}  // namespace brelto::vault::cache
