#pragma once
// The last cache file of each vault that this process read or wrote, kept
// in memory with the identity the file had then (base/atomic_file.hpp
// `FileIdentity`), so that a listing that finds the file as it was neither
// opens nor parses it. Any number of threads may use it at once. A held
// cache is handed out only while the file still has the held identity:
// writers always replace the file by a rename, so a file another process
// (or another writer here) replaced is another inode and is read again.

#include <filesystem>
#include <memory>

#include "base/atomic_file.hpp"
#include "vault/cache/cache_record.hpp"

namespace brelto::vault::cache {

struct HeldCache {
  FileIdentity identity;  // of the file as written or read
  std::shared_ptr<const VaultCache> cache;
};

// Whether a later change of the file is sure to change its identity: its
// change time lies before the coarse clock the kernel stamps files by, so
// a write in place (same inode, same size) would still get another change
// time. A file written in this clock tick is not: it is neither held nor
// trusted by its identity until the clock moves on.
bool identity_settled(const FileIdentity& identity);

// The cache held for `cache_file` when it was held with identity `now`.
std::shared_ptr<const VaultCache> held_cache(const std::filesystem::path& cache_file, const FileIdentity& now);

// Holds `held` for `cache_file`, in place of whatever was held for it; an
// identity that is not settled only drops what was held.
void hold_cache(const std::filesystem::path& cache_file, HeldCache held);

// Forgets what is held for `cache_file` (the file is gone or unusable).
void release_held_cache(const std::filesystem::path& cache_file);

}  // namespace brelto::vault::cache
