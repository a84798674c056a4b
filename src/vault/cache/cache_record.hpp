#pragma once
// The record of a vault's note cache file: the note entries of the last scan
// and the stamp (size, last-write time) of every note file it saw.
//
// File form: compact JSON with the members "version", "vault_path",
// "entries" and "stamps" in this order; stamps keyed by note key in byte
// order. Read leniently: unknown members skipped, "version" missing means 1,
// "vault_path" and "stamps" may be missing, "entries" may not; a member given
// twice is refused, a stamp key given twice keeps the later value.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "base/atomic_file.hpp"
#include "json/record_fields.hpp"
#include "vault/entries/vault_entry.hpp"

namespace brelto::vault::cache {

// The only version this code reads as usable, and the one it writes.
inline constexpr std::uint32_t current_cache_version = 15;
// What a file without "version" counts as (never usable).
inline constexpr std::uint32_t unversioned_cache_version = 1;

// A note file as the scan saw it: length in bytes, last-write time in
// nanoseconds since 1970-01-01 UTC.
struct FileStamp {
  std::uint64_t size = 0;
  std::uint64_t mtime_nanos = 0;
  bool operator==(const FileStamp&) const = default;
};

// Note key → stamp, ascending by the bytes of the key.
using StampMap = std::map<std::string, FileStamp>;

struct VaultCache {
  std::uint32_t version = unversioned_cache_version;
  std::string vault_path;
  std::vector<vault::VaultEntry> entries;
  StampMap stamps;
  bool operator==(const VaultCache&) const = default;
};

// What a writer last saw of a cache file: its length and a SipHash-1-3 of
// the length and the bytes.
struct CacheFingerprint {
  std::uint64_t len = 0;
  std::uint64_t hash = 0;
  bool operator==(const CacheFingerprint&) const = default;
};

// What a writer last saw of the cache file: no file (monostate), a file
// by its identity (one it holds in memory, or read while its identity was
// settled, see held_cache.hpp), or a file of exactly these bytes.
using CacheExpectation = std::variant<std::monostate, FileIdentity, CacheFingerprint>;

}  // namespace brelto::vault::cache

template <>
struct brelto::json::Record<brelto::vault::cache::FileStamp> {
  using R = brelto::vault::cache::FileStamp;
  static constexpr std::string_view name = "FileStamp";
  static constexpr auto fields = std::tuple{field("size", &R::size), field("mtime_nanos", &R::mtime_nanos)};
};

template <>
struct brelto::json::Record<brelto::vault::cache::VaultCache> {
  using R = brelto::vault::cache::VaultCache;
  static constexpr std::string_view name = "VaultCache";
  static constexpr auto fields = std::tuple{
      field("version", &R::version).defaulted(),
      field("vault_path", &R::vault_path).defaulted(),
      field("entries", &R::entries),
      field("stamps", &R::stamps).defaulted(),
  };
};
