#pragma once
// The page's `set_folder_icon`: giving a vault folder an icon, or taking it
// away.

#include <optional>
#include <string>

#include "base/result.hpp"

namespace brelto::commands {

// Stores the trimmed `icon` for `folder_path` (vault-relative; the folder
// need not exist) in the folder-icon file of the registered vault
// `vault_path`; no icon, or a blank one, clears it. The folder must resolve
// inside the vault ("Folder path must stay inside the vault root").
Status set_folder_icon(const std::string& vault_path, const std::string& folder_path,
                       const std::optional<std::string>& icon);

}  // namespace brelto::commands
