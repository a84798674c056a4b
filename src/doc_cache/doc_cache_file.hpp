#pragma once
// The document cache of one vault: JSON texts the page stores for documents
// of the vault, each with three stamps that must match for a lookup to
// return it. One compact JSON file per vault in the cache root, named after
// a digest of the vault path text.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace brelto::doc_cache {

inline constexpr std::string_view kDocCacheMagic = "BRLDOC01";
inline constexpr std::uint32_t kDocCacheVersion = 1;

// The largest `document` plus `json` size (UTF-8 bytes) of one entry.
inline constexpr std::uint64_t MAX_DOC_ENTRY_BYTES = 8'388'608;
// The largest sum of entry sizes one file keeps after a store.
inline constexpr std::uint64_t MAX_DOC_CACHE_BYTES = 16'777'216;

struct CacheEntry {
  std::string document;
  std::string schema_key;
  std::uint32_t parser_version = 0;
  std::string json;  // kept and returned as given, never parsed
  // Milliseconds since 1970 of the store that made the entry or of the last
  // lookup that matched it.
  std::uint64_t last_hit = 0;

  bool operator==(const CacheEntry&) const = default;
};

struct DocCacheFile {
  std::string magic{kDocCacheMagic};
  std::uint32_t version = kDocCacheVersion;
  std::string vault_path;
  // Keyed by document path text; std::string compares bytes unsigned, so
  // this is byte order.
  std::map<std::string, CacheEntry> entries;

  bool operator==(const DocCacheFile&) const = default;
};

// `document` bytes plus `json` bytes.
std::uint64_t entry_size(const CacheEntry& entry);

// "doc-cache-" + the first 16 hex digits of SHA-256 over the vault path
// text (UTF-8, invalid sequences as U+FFFD) + ".json", in the cache root.
std::filesystem::path doc_cache_path(const std::filesystem::path& vault_path);

// An empty record for the vault path text.
DocCacheFile new_doc_cache_file(const std::filesystem::path& vault_path);

// The record stored in `cache_file` for the vault path text; the empty
// record when the file cannot be read or parsed, has another magic or
// version, or belongs to another vault. Never fails.
DocCacheFile read_doc_cache(const std::filesystem::path& vault_path, const std::filesystem::path& cache_file);

// The record as the parser takes it: members in any order, unknown ones
// skipped, anything wrong an empty result. Exposed for the tests and the
// fuzzer; read_doc_cache adds the magic, version and vault checks.
bool parse_doc_cache_text(std::string_view text, DocCacheFile& out);

// The file's bytes: one compact JSON object, members in field order.
std::string doc_cache_file_text(const DocCacheFile& file);

}  // namespace brelto::doc_cache
