#pragma once
// The asset scheme's scope: the folders whose files the page may load
// through the asset scheme. Shared by every window of the process; it only
// grows.

#include <filesystem>
#include <mutex>
#include <vector>

#include "base/result.hpp"

namespace brelto::platform {

class AssetScope {
 public:
  // Allows `folder` and everything below it. The path must be absolute and
  // not the file-system root.
  Status allow_directory(const std::filesystem::path& folder);

  // True when `path` is an allowed folder or lies below one (compared
  // component by component on the lexically normal forms).
  bool allows(const std::filesystem::path& path) const;

  std::vector<std::filesystem::path> allowed() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> folders_;
};

}  // namespace brelto::platform
