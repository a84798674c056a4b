#pragma once
// Listing a vault through its note cache. Each call walks the vault for
// stamps and reads the cache file afresh; nothing is kept in memory between
// calls (but the vault's name rule, paths/name_case.hpp). A name the walks
// refuse is reported once per call. Any number of scans may run at once, in this process or others:
// the cache writer's lock and fingerprint check keep a slower scan from
// overwriting a newer cache.

#include <filesystem>
#include <vector>

#include "base/result.hpp"
#include "vault/cache/cache_record.hpp"
#include "vault/cache/stamp_walk.hpp"
#include "vault/entries/vault_entry.hpp"

namespace brelto::vault::cache {

// A full scan when there is no usable cache, else a warm one that reads
// only the notes changed by stamp, by the changed-path registry or in git;
// a warm scan that finds nothing changed returns the cache as stored and
// neither opens a note nor writes. Fails only when the vault is not a
// folder ("Vault path does not exist or is not a directory: {}") or the
// full scan fails.
Result<std::vector<vault::VaultEntry>> scan_vault_with_cache(const std::filesystem::path& vault);

// Always a full scan; replaces the cache file (of any version or content)
// unless another writer changed it meanwhile. Fails also when the existing
// cache file cannot be read ("Failed to read cache {}: {}").
Result<std::vector<vault::VaultEntry>> rescan_vault_cache(const std::filesystem::path& vault);

// The stamps a full scan stores: those of the walked notes that have an
// entry. A note whose entry could not be built gets none, so the next warm
// scan tries it again instead of hiding it until its stamp changes.
StampMap stamps_of_listed_notes(const NoteStampTable& table, const std::vector<vault::VaultEntry>& entries,
                                const std::filesystem::path& vault, paths::NameCase name_case);

}  // namespace brelto::vault::cache
