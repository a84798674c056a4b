#pragma once
// The note cache read as it is, without a scan.

#include <filesystem>
#include <optional>
#include <vector>

#include "base/result.hpp"
#include "vault/entries/vault_entry.hpp"

namespace brelto::vault::cache {

// The stored entries when the vault has a usable cache; nothing otherwise
// (a file that cannot be read or parsed is logged and left as it is).
// Never fails, never writes, makes no folder check.
std::optional<std::vector<vault::VaultEntry>> read_cache_snapshot(const std::filesystem::path& vault);

// The folder check, the legacy migration, then the snapshot; logs
// "[vault] tree {} mode=cache|miss entries={} total={}ms". Never scans.
Result<std::optional<std::vector<vault::VaultEntry>>> list_vault_tree_cached(const std::filesystem::path& vault);

}  // namespace brelto::vault::cache
