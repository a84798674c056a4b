#pragma once
// `read_vault_snapshot`: the notes as the note cache last recorded them,
// without reading a note or checking the folder.

#include <filesystem>
#include <optional>
#include <vector>

#include "vault/entries/vault_entry.hpp"

namespace brelto::commands {

// The cached entries without what git ignores (when `hide`); nothing when
// the vault has no usable cache. Never fails, never writes.
std::optional<std::vector<brelto::vault::VaultEntry>> read_vault_snapshot(const std::filesystem::path& vault,
                                                                          bool hide);

}  // namespace brelto::commands
