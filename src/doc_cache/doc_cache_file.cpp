/*
 * Locates, reads and writes the document cache file of one vault. Its path comes from a SHA-256
 * digest of the vault path text. Reading turns the file's JSON into a DocCacheFile and falls back
 * to a fresh empty record on any problem, so callers always get a usable record bound to this
 * vault.
 */
#include "doc_cache/doc_cache_file.hpp"

#include "base/atomic_file.hpp"
#include "base/digest.hpp"
#include "doc_cache/doc_cache_record.hpp"
#include "json/record.hpp"
#include "paths/path_forms.hpp"
#include "vault/cache/cache_root.hpp"

namespace brelto::doc_cache {

namespace fs = std::filesystem;

std::uint64_t entry_size(const CacheEntry& entry) {
  // Both sizes are widened before adding, so the sum cannot wrap where size_t is 32 bits.
  return static_cast<std::uint64_t>(entry.document.size()) + static_cast<std::uint64_t>(entry.json.size());
}

fs::path doc_cache_path(const fs::path& vault_path) {
  const std::string digest = sha256_hex(paths::path_to_text(vault_path));
  // Keeps 16 hex digits, that is 64 bits of the digest, so distinct vaults get distinct names
  // unless their digests share that prefix.
  return vault::cache::cache_root_dir() / ("doc-cache-" + digest.substr(0, 16) + ".json");
}

DocCacheFile new_doc_cache_file(const fs::path& vault_path) {
  DocCacheFile file;
  file.vault_path = paths::path_to_text(vault_path);
  return file;
}

bool parse_doc_cache_text(std::string_view text, DocCacheFile& out) {
  auto parsed = json::read<DocCacheFile>(text);
  if (!parsed) return false;
  out = std::move(*parsed);
  return true;
}

DocCacheFile read_doc_cache(const fs::path& vault_path, const fs::path& cache_file) {
  // Anything that keeps the file from being read starts a new cache.
  auto bytes = read_file(cache_file);
  DocCacheFile file;
  if (!bytes || !parse_doc_cache_text(*bytes, file)) return new_doc_cache_file(vault_path);
  if (file.magic != kDocCacheMagic || file.version != kDocCacheVersion) return new_doc_cache_file(vault_path);
  std::string text = paths::path_to_text(vault_path);
  // A file with an empty vault_path, which the defaulted field permits, is accepted here and
  // claimed for this vault on the next line.
  if (!file.vault_path.empty() && file.vault_path != text) return new_doc_cache_file(vault_path);
  // Stamping the current path text means the next write records which vault owns the file.
  file.vault_path = std::move(text);
  return file;
}

std::string doc_cache_file_text(const DocCacheFile& file) { return json::write_compact(file); }

}  // namespace brelto::doc_cache
