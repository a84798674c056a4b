#include "doc_cache/doc_cache_store.hpp"

#include <chrono>
#include <map>
#include <mutex>
#include <utility>

#include "base/text.hpp"
#include "doc_cache/doc_cache_file.hpp"
#include "doc_cache/doc_cache_write.hpp"
#include "paths/path_forms.hpp"

namespace brelto::doc_cache {

namespace fs = std::filesystem;

namespace {

// One cache file in use. `record` is loaded once, with `write_lock` held,
// and from then on changed only under the table lock. `write_lock` orders
// the stores of this file from the copy of the record through the rename,
// so the file always ends with the newest copy.
struct CacheSlot {
  std::mutex write_lock;
  std::optional<DocCacheFile> record;
};

// The process-wide table: cache file path to its slot. Slots are never
// removed, so a reference to one stays valid once the lock is released.
struct DocCacheFiles {
  std::mutex lock;
  std::map<fs::path, CacheSlot> slots;
};

DocCacheFiles DOC_CACHE_FILES;

std::uint64_t now_millis() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return millis < 0 ? 0 : static_cast<std::uint64_t>(millis);
}

CacheSlot& slot_for(const fs::path& cache_file) {
  std::lock_guard lock(DOC_CACHE_FILES.lock);
  return DOC_CACHE_FILES.slots[cache_file];
}

// Loads the slot's record on first use. The caller holds the slot's write
// lock; the file is read without the table lock, so the first use of one
// vault's cache never holds up the lookups of the others.
void ensure_loaded(CacheSlot& slot, const fs::path& vault_path, const fs::path& cache_file) {
  {
    std::lock_guard lock(DOC_CACHE_FILES.lock);
    if (slot.record) return;
  }
  DocCacheFile loaded = read_doc_cache(vault_path, cache_file);
  std::lock_guard lock(DOC_CACHE_FILES.lock);
  slot.record = std::move(loaded);
}

// Under the table lock.
std::optional<std::string> match_entry(DocCacheFile& record, const std::string& key, std::string_view document,
                                       std::string_view schema_key, std::uint32_t parser_version,
                                       std::uint64_t now) {
  auto found = record.entries.find(key);
  if (found == record.entries.end()) return std::nullopt;
  CacheEntry& entry = found->second;
  if (entry.document != document || entry.schema_key != schema_key || entry.parser_version != parser_version) {
    return std::nullopt;
  }
  entry.last_hit = now;
  return entry.json;
}

// Drops the least recently hit entry (the first in key order among equals)
// until the sizes fit. Under the table lock.
void evict_to_fit(DocCacheFile& record) {
  std::uint64_t total = 0;
  for (const auto& [key, entry] : record.entries) total += entry_size(entry);
  while (total > MAX_DOC_CACHE_BYTES && !record.entries.empty()) {
    auto oldest = record.entries.begin();
    for (auto it = record.entries.begin(); it != record.entries.end(); ++it) {
      if (it->second.last_hit < oldest->second.last_hit) oldest = it;
    }
    const std::uint64_t size = entry_size(oldest->second);
    total = size > total ? 0 : total - size;
    record.entries.erase(oldest);
  }
}

}  // namespace

std::optional<std::string> lookup_cached_doc(const fs::path& vault_path, const fs::path& document_path,
                                             std::string_view document, std::string_view schema_key,
                                             std::uint32_t parser_version) {
  const std::string key = paths::path_to_text(document_path);
  const std::uint64_t now = now_millis();
  const fs::path cache_file = doc_cache_path(vault_path);
  CacheSlot& slot = slot_for(cache_file);
  {
    std::lock_guard lock(DOC_CACHE_FILES.lock);
    if (slot.record) return match_entry(*slot.record, key, document, schema_key, parser_version, now);
  }
  std::lock_guard write_lock(slot.write_lock);
  ensure_loaded(slot, vault_path, cache_file);
  std::lock_guard lock(DOC_CACHE_FILES.lock);
  return match_entry(*slot.record, key, document, schema_key, parser_version, now);
}

Result<bool> store_cached_doc_entry(const fs::path& vault_path, const fs::path& document_path,
                                    std::string_view document, std::string_view schema_key,
                                    std::uint32_t parser_version, std::string json) {
  const std::string key = paths::path_to_text(document_path);
  const std::uint64_t now = now_millis();
  const fs::path cache_file = doc_cache_path(vault_path);
  CacheEntry entry{std::string(document), std::string(schema_key), parser_version, std::move(json), now};
  if (entry_size(entry) > MAX_DOC_ENTRY_BYTES) return false;
  // Texts that are not UTF-8 could not be written as JSON strings; taking
  // one in would make every later store of this vault fail.
  if (!is_valid_utf8(entry.document) || !is_valid_utf8(entry.schema_key) || !is_valid_utf8(entry.json)) {
    return fail(std::string("Failed to serialize the document cache: text is not valid UTF-8"));
  }

  CacheSlot& slot = slot_for(cache_file);
  std::lock_guard write_lock(slot.write_lock);
  ensure_loaded(slot, vault_path, cache_file);
  DocCacheFile copy;
  {
    std::lock_guard lock(DOC_CACHE_FILES.lock);
    DocCacheFile& record = *slot.record;
    record.entries.insert_or_assign(key, std::move(entry));
    evict_to_fit(record);
    copy = record;
  }
  auto written = write_doc_cache_bytes(cache_file, doc_cache_file_text(copy));
  if (!written) return fail(std::move(written).error());
  return true;
}

}  // namespace brelto::doc_cache
