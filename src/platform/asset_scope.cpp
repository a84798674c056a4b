/*
 * Keeps a mutex-guarded list of absolute folders, stored in lexically normal form, and answers
 * whether a path lies inside any of them. Folders are only ever added; checks and listings take
 * the same lock.
 */
#include "platform/asset_scope.hpp"

#include <algorithm>

#include "base/path_compare.hpp"

namespace brelto::platform {

namespace fs = std::filesystem;

Status AssetScope::allow_directory(const fs::path& folder) {
  if (!folder.is_absolute()) return fail("asset scope folders must be absolute: " + folder.string());
  // Stored normalised, so `/a/b/../c` is kept as `/a/c`, the same form `allows` compares against.
  const fs::path normal = folder.lexically_normal();
  // That would serve every file of the machine.
  if (normal == normal.root_path()) return fail("the file-system root is never served");
  std::lock_guard lock(mutex_);
  folders_.push_back(normal);
  return {};
}

bool AssetScope::allows(const fs::path& path) const {
  // The queried path is normalised before the lock is taken.
  const fs::path normal = path.lexically_normal();
  std::lock_guard lock(mutex_);
  return std::any_of(folders_.begin(), folders_.end(),
                     [&](const fs::path& folder) { return path_inside(normal, folder); });
}

std::vector<fs::path> AssetScope::allowed() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so callers read the list without holding the lock.
  return folders_;
}

}  // namespace brelto::platform
