#pragma once
// Where a vault's note cache file lives: one file per vault in the cache
// root, named after a hash of the vault's path key.

#include <filesystem>
#include <string>

namespace brelto::vault::cache {

// The lower-case hexadecimal SipHash-1-3 (zero key) of the vault's
// `normalize_path_key` followed by one 0xFF byte, without leading zeros.
// Paths that differ only in slashes share a name; letter case does not.
std::string vault_cache_hash(const std::filesystem::path& vault);

// cache_root_dir() / "<vault hash>.json". The vault need not exist.
std::filesystem::path vault_cache_path(const std::filesystem::path& vault);

}  // namespace brelto::vault::cache
