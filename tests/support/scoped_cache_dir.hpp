#pragma once
// Points `brelto_cache_dir` (the cache root) at a folder for its lifetime:
// a fresh temp folder of its own, or a folder the test names.

#include <filesystem>
#include <optional>

#include "support/scoped_env_var.hpp"
#include "support/temp_folder.hpp"

namespace brelto::test_support {

class ScopedCacheDir {
 public:
  ScopedCacheDir()
      : owned_(std::in_place, "brelto-cache"), path_(owned_->path()), env_("brelto_cache_dir", path_.string()) {}
  explicit ScopedCacheDir(std::filesystem::path dir)
      : path_(std::move(dir)), env_("brelto_cache_dir", path_.string()) {}
  ScopedCacheDir(const ScopedCacheDir&) = delete;
  ScopedCacheDir& operator=(const ScopedCacheDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::optional<TempFolder> owned_;
  std::filesystem::path path_;
  ScopedEnvVar env_;
};

}  // namespace brelto::test_support
