#pragma once
// Widening the asset scheme's scope to a vault folder (once per folder and
// process), so the page can load the vault's images and attachments.

#include <filesystem>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/host.hpp"

namespace brelto::asset_scope {

// Folders whose files the asset scheme may serve (managed state).
struct AllowedAssetScopeRoots {
  static constexpr std::string_view state_name = "AllowedAssetScopeRoots";
  std::vector<std::filesystem::path> roots;
};

// Allows the folder's canonical path and, when it is spelled differently,
// the folder as given; each is remembered in `AllowedAssetScopeRoots` and
// added to the scope only once. The folder must exist, and be neither the
// file-system root nor the user's home folder.
Status allow_vault_asset_scope(platform::AppHandle& app, std::string_view folder);

}  // namespace brelto::asset_scope
