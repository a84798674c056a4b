#pragma once
// Creating a folder (and any missing folders above it) in a vault.

#include <optional>
#include <string>

#include "base/result.hpp"

namespace brelto::commands {

// Creates `folder_name` below `parent_path` (absent or empty: the vault
// folder) in the vault `vault_path` names (blank: the active vault); only a
// registered vault is written to. Replies `folder_name` as sent. "Path must
// stay inside the active vault", "Invalid folder name", "Folder '{}' already
// exists", "Failed to create folder: {}", and the vault check's own texts.
Result<std::string> create_vault_folder(const std::string& vault_path, const std::string& folder_name,
                                        const std::optional<std::string>& parent_path);

}  // namespace brelto::commands
