#pragma once
// Reading a vault's note cache file. Readers take no lock: writers replace
// the file by a rename, so a read sees the old content or the new one whole.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/atomic_file.hpp"
#include "base/result.hpp"
#include "vault/cache/cache_record.hpp"

namespace brelto::vault::cache {

// The whole file; nothing when it does not exist; "Failed to read cache {}:
// {}" for any other failure.
Result<std::optional<std::string>> read_cache_bytes(const std::filesystem::path& file);

// SipHash-1-3 (zero key) over the length as 8 little-endian bytes followed by
// the bytes themselves.
CacheFingerprint cache_fingerprint(std::string_view bytes);

// The record of a cache file's bytes; the codec's message on failure.
Result<VaultCache> parse_vault_cache(std::string_view bytes);

struct CacheReadOutcome {
  enum class Kind { Missing, Loaded, ReadFailed, ParseFailed };

  Kind kind = Kind::Missing;
  VaultCache cache;               // Loaded
  CacheFingerprint fingerprint;   // Loaded: of the exact bytes read
  std::string message;            // ReadFailed, ParseFailed
};

// The vault's cache file (vault_cache_path), read and parsed. Version and
// vault path are not judged here. Never locks, never writes.
// ReadFailed: "Failed to read cache {}: {}"; ParseFailed: "Failed to parse
// cache {}: {}".
CacheReadOutcome read_vault_cache(const std::filesystem::path& vault);

// The vault's cache file as a shared record: the one held in memory
// (held_cache.hpp) when the file still has the identity it had when this
// process last read or wrote it, without opening it; else read, parsed and
// then held. Kinds and messages as read_vault_cache.
struct LoadedCache {
  CacheReadOutcome::Kind kind = CacheReadOutcome::Kind::Missing;
  std::shared_ptr<const VaultCache> cache;  // Loaded
  CacheExpectation expectation;             // Loaded: cache_expectation_of the file, or its held identity
  std::string message;                      // ReadFailed, ParseFailed
};
LoadedCache load_vault_cache(const std::filesystem::path& vault);

// What a writer compares the cache file read through `mapped` with: its
// identity when settled (held_cache.hpp), else the fingerprint of its bytes.
CacheExpectation cache_expectation_of(const MappedFile& mapped);

// True unless the record has the current version and a vault path that is
// empty or has the vault's `normalize_path_key`.
bool vault_cache_is_stale(const VaultCache& cache, const std::filesystem::path& vault);

}  // namespace brelto::vault::cache
