#pragma once
// Listing a vault through its note cache. Each call walks the vault for
// stamps; the cache file is read only when it is not the one this process
// last read or wrote (held_cache.hpp: kept in memory by the file's
// identity, so a file replaced by another process is read again). A name
// the walks refuse is reported once per call. Any number of scans may run
// at once, in this process or others: the cache writer's lock and its
// compare with what the scan saw keep a slower scan from overwriting a
// newer cache.

#include <filesystem>
#include <memory>
#include <vector>

#include "base/result.hpp"
#include "vault/cache/cache_record.hpp"
#include "vault/cache/stamp_walk.hpp"
#include "vault/entries/vault_entry.hpp"
#include "vault/git_ignore/gitignore_presence.hpp"

namespace brelto::vault::cache {

// A full scan when there is no usable cache, else a warm one that reads
// only the notes changed by stamp, by the changed-path registry or in git;
// a warm scan that finds nothing changed returns the cache as stored and
// neither opens a note nor writes. Fails only when the vault is not a
// folder ("Vault path does not exist or is not a directory: {}") or the
// full scan fails.
Result<std::vector<vault::VaultEntry>> scan_vault_with_cache(const std::filesystem::path& vault);

// What scan_vault_with_cache finds, without a copy of the entries (they are
// shared with the cache held in memory), and what the walk learnt on the way
// for the git-ignore filter: whether a `.gitignore` lies in the folders it
// entered, and, for a warm scan, where the vault lies in git (asked once,
// and `git status` run, on a thread of its own while the vault is walked).
struct CachedListing {
  std::shared_ptr<const std::vector<vault::VaultEntry>> entries;
  vault::KnownGitignoreFacts gitignore;
};
Result<CachedListing> list_vault_through_cache(const std::filesystem::path& vault);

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
