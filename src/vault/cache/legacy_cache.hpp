#pragma once
// Vaults once kept their note cache in `.brelto-cache.json` at their root.
// The scans move it out: copied into the cache folder when the vault has no
// note cache yet, untracked in git, deleted.

#include <filesystem>

namespace brelto::vault::cache {

inline constexpr const char* legacy_cache_file_name = ".brelto-cache.json";

// Never fails and logs nothing; every step that fails is passed over (the
// copy stops at its first failure). Tried again while the file is there.
void migrate_legacy_vault_cache(const std::filesystem::path& vault);

}  // namespace brelto::vault::cache
