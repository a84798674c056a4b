#include "platform/asset_scope.hpp"

#include <algorithm>

namespace brelto::platform {

namespace fs = std::filesystem;

namespace {

// Components without `.`, empty ones (repeated or trailing separators) and
// without resolving `..` (that is the file system's business).
std::vector<fs::path> components(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const fs::path& part : path) {
    if (part.empty() || part == ".") continue;
    parts.push_back(part);
  }
  return parts;
}

}  // namespace

bool same_path_components(const fs::path& a, const fs::path& b) { return components(a) == components(b); }

bool path_has_prefix(const fs::path& path, const fs::path& root) {
  const auto full = components(path);
  const auto head = components(root);
  return head.size() <= full.size() && std::equal(head.begin(), head.end(), full.begin());
}

Status AssetScope::allow_directory(const fs::path& folder) {
  if (!folder.is_absolute()) return fail("asset scope folders must be absolute: " + folder.string());
  std::lock_guard lock(mutex_);
  folders_.push_back(folder.lexically_normal());
  return {};
}

bool AssetScope::allows(const fs::path& path) const {
  const fs::path normal = path.lexically_normal();
  std::lock_guard lock(mutex_);
  return std::any_of(folders_.begin(), folders_.end(),
                     [&](const fs::path& folder) { return path_has_prefix(normal, folder); });
}

std::vector<fs::path> AssetScope::allowed() const {
  std::lock_guard lock(mutex_);
  return folders_;
}

}  // namespace brelto::platform
