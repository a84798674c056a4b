#pragma once
// Widening the asset scheme's scope to a vault folder (once per folder and
// process), so the page can load the vault's images and attachments.

#include <string_view>

#include "base/result.hpp"
#include "platform/host.hpp"

namespace brelto::shell {

// Allows the folder's canonical path and, when it is spelled differently,
// the folder as given; each is remembered in `AllowedAssetScopeRoots` and
// added to the scope only once. The folder must exist.
Status allow_vault_asset_scope(platform::AppHandle& app, std::string_view folder);

}  // namespace brelto::shell
