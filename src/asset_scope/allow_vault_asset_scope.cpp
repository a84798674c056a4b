/*
 * Resolves a vault folder to its canonical path, refuses the file-system root and the user's
 * profile folder, then allows on the app's asset scope each spelling not yet recorded in the
 * shared AllowedAssetScopeRoots state. The state stays locked from the duplicate check through the
 * scope calls to the final insert, so two calls for the same folder add it only once.
 */
#include "asset_scope/allow_vault_asset_scope.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/core.h>

#include "base/path_compare.hpp"
#include "platform/asset_scope.hpp"

namespace brelto::asset_scope {

namespace fs = std::filesystem;

Status allow_vault_asset_scope(platform::AppHandle& app, std::string_view folder) {
  const fs::path given{std::string(folder)};
  std::error_code error;
  // canonical fails when the folder does not exist, so a missing vault ends here before any check
  // or change to the scope.
  fs::path canonical = fs::canonical(given, error);
  if (error) return fail(fmt::format("Failed to resolve asset scope for {}: {}", folder, error.message()));
  // The root or the whole home folder would let the page load any of the
  // user's files, whatever vault it names.
  if (canonical == canonical.root_path()) {
    return fail(fmt::format("Failed to allow asset access for {}: {}", folder, "the file-system root is never served"));
  }
  if (const auto& home = app.paths().profile) {
    std::error_code home_error;
    const fs::path canonical_home = fs::canonical(*home, home_error);
    if (!home_error && same_path(canonical, canonical_home)) {
      return fail(fmt::format("Failed to allow asset access for {}: {}", folder, "the home folder is never served"));
    }
  }

  std::vector<fs::path> candidates{canonical};
  // A folder reached through a link, or given as a relative path, differs from its canonical form
  // and is allowed under that spelling as well.
  if (!same_path(given, canonical)) candidates.push_back(given);

  platform::AssetScope& scope = app.asset_scope();
  auto roots = app.state<AllowedAssetScopeRoots>().lock();
  if (roots.poisoned()) return fail("Failed to lock asset scope state");

  std::vector<fs::path> fresh;
  for (auto& candidate : candidates) {
    bool known = std::any_of(roots->roots.begin(), roots->roots.end(),
                             [&](const fs::path& root) { return same_path(root, candidate); });
    if (!known) fresh.push_back(std::move(candidate));
  }
  for (const fs::path& candidate : fresh) {
    // The scope takes absolute folders; a relative spelling is served
    // through its canonical form, which is always allowed first.
    const fs::path absolute = candidate.is_absolute() ? candidate : fs::absolute(candidate, error);
    if (auto allowed = scope.allow_directory(absolute); !allowed) {
      return fail(fmt::format("Failed to allow asset access for {}: {}", candidate.string(), allowed.error()));
    }
  }
  // Roots are recorded only after every scope call succeeded; a failure partway leaves the state
  // unchanged, so a later call tries the same candidates again.
  roots->roots.insert(roots->roots.end(), fresh.begin(), fresh.end());
  return {};
}

}  // namespace brelto::asset_scope
