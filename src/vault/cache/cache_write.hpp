#pragma once
// Replacing a vault's note cache file: de-duplicated and sorted entries,
// written under the write lock, and only while the file still is what the
// caller last saw (a compare-and-swap on its identity or fingerprint),
// serialised straight into a temporary sibling renamed over it.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/atomic_file.hpp"
#include "vault/cache/cache_record.hpp"
#include "vault/entries/vault_entry.hpp"

namespace brelto::vault::cache {

// The compact file form of a record.
std::string serialize_vault_cache(const VaultCache& cache);

// "Failed to serialize cache {}: {}".
std::string serialize_cache_error(const std::filesystem::path& cache_file, std::string_view cause);
// "Failed to create temp cache file {}: {}".
std::string temp_cache_file_error(const std::filesystem::path& temp_file, std::string_view cause);

// Entries whose cache key repeats an earlier one dropped, then sorted newest
// first (sort_scanned_entries). The record is written when `expected` says
// what the file is now: absent means "no file", a fingerprint means "a file
// with exactly these bytes". Every failure and skipped write is logged, never
// reported: the caller gets the de-duplicated, sorted entries in every case.
std::vector<vault::VaultEntry> write_vault_cache(const std::filesystem::path& vault,
                                                 std::vector<vault::VaultEntry> entries, StampMap stamps,
                                                 std::optional<CacheFingerprint> expected);

// write_vault_cache for the listings: the record comes back shared and,
// once written, is held in memory (held_cache.hpp) with the identity of
// the file written, so the next listing need not read it.
std::shared_ptr<const VaultCache> write_held_vault_cache(const std::filesystem::path& vault,
                                                         std::vector<vault::VaultEntry> entries, StampMap stamps,
                                                         const CacheExpectation& expected);

}  // namespace brelto::vault::cache
