#pragma once
// Lookups and stores in the document cache. Every cache file in use is held
// in memory in one process-wide table (`DOC_CACHE_FILES`), loaded at its
// first lookup or store and never reloaded; lookups are answered from
// memory and each store rewrites the whole file.
//
// The caller has already checked the vault and the document path.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::doc_cache {

// The JSON text stored for `document_path` when `document`, `schema_key`
// and `parser_version` all equal the stored stamps (the entry's last hit is
// then moved to now, in memory only); none otherwise. Never fails.
std::optional<std::string> lookup_cached_doc(const std::filesystem::path& vault_path,
                                             const std::filesystem::path& document_path, std::string_view document,
                                             std::string_view schema_key, std::uint32_t parser_version);

// Puts the entry under `document_path`, replacing what was there, drops
// the least recently hit entries while the file holds more than
// MAX_DOC_CACHE_BYTES, and rewrites the file. False, with nothing changed,
// when `document` plus `json` exceed MAX_DOC_ENTRY_BYTES. Errors:
// "Failed to create {}: {}", "Failed to serialize the document cache: {}",
// "Failed to write {}: {}", "Failed to replace {}: {}"; after a failed
// write the entry stays in memory.
Result<bool> store_cached_doc_entry(const std::filesystem::path& vault_path,
                                    const std::filesystem::path& document_path, std::string_view document,
                                    std::string_view schema_key, std::uint32_t parser_version, std::string json);

}  // namespace brelto::doc_cache
