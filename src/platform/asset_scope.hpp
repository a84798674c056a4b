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
  // Allows `folder` and everything below it. The path must be absolute.
  Status allow_directory(const std::filesystem::path& folder);

  // True when `path` is an allowed folder or lies below one (compared
  // component by component on the lexically normal forms).
  bool allows(const std::filesystem::path& path) const;

  std::vector<std::filesystem::path> allowed() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> folders_;
};

// Equal as paths: the same components once `.`, repeated and trailing
// separators are dropped; letter case counts.
bool same_path_components(const std::filesystem::path& a, const std::filesystem::path& b);

// `path` equals `root` or lies below it, component by component.
bool path_has_prefix(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace brelto::platform
