#include "vault/cache/cached_scan.hpp"

#include <chrono>
#include <string>
#include <unordered_set>

#include "log/log.hpp"
#include "paths/path_forms.hpp"
#include "vault/cache/cache_key.hpp"
#include "vault/cache/cache_log.hpp"
#include "vault/cache/cache_read.hpp"
#include "vault/cache/cache_write.hpp"
#include "vault/cache/changed_note_read.hpp"
#include "vault/cache/dirty_paths.hpp"
#include "vault/cache/elapsed.hpp"
#include "vault/cache/git_changes.hpp"
#include "vault/cache/legacy_cache.hpp"
#include "vault/cache/remove_logged.hpp"
#include "vault/cache/vault_cache_path.hpp"
#include "vault/cache/vault_folder_check.hpp"
#include "vault/scan/vault_scan.hpp"
#include "vault/scan/walk_rules.hpp"

namespace brelto::vault::cache {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Entries = std::vector<vault::VaultEntry>;

Result<Entries> full_scan(const fs::path& vault, const NoteStampTable& table, paths::NameCase name_case) {
  const auto t1 = Clock::now();
  auto scanned = vault::scan_vault_entries(vault);
  if (!scanned) return scanned;
  StampMap stamps = stamps_of_listed_notes(table, *scanned, vault, name_case);
  Entries entries = write_vault_cache(vault, std::move(*scanned), std::move(stamps), std::nullopt);
  log::info(cache_log_target, "[vault] scan {} mode=full entries={} phase={}ms", paths::path_to_text(vault),
            entries.size(), elapsed_ms(t1));
  return entries;
}

// Whether the changed-path registry marked the note; its marks are folded
// keys whatever the vault's rule.
bool marked_dirty(const DirtyKeys& dirty, const std::string& key, const NoteStampItem& item,
                  paths::NameCase name_case) {
  if (dirty.empty()) return false;
  return dirty.contains(name_case == paths::NameCase::folded ? key : note_key(item.relative_path));
}

Entries warm_scan(const fs::path& vault, const NoteStampTable& table, CacheFileState state,
                  paths::NameCase name_case) {
  VaultCache& cached = state.outcome.cache;
  const DirtyKeys dirty = take_dirty_cache_paths(vault);

  std::vector<std::string> changed_paths;
  std::unordered_set<std::string> changed_keys;
  for (const auto& [key, item] : table) {
    const auto stored = cached.stamps.find(key);
    if (stored == cached.stamps.end() || stored->second != item.stamp || marked_dirty(dirty, key, item, name_case)) {
      changed_paths.push_back(item.relative_path);
      changed_keys.insert(key);
    }
  }
  for (const std::string& key : git_modified_note_keys(vault, table, name_case)) {
    if (changed_keys.insert(key).second) changed_paths.push_back(table.at(key).relative_path);
  }

  if (changed_paths.empty() && cached.stamps.size() == table.size()) {
    log::info(cache_log_target, "[vault] scan {} mode=warm entries={} changed=0 (no parse, no write)",
              paths::path_to_text(vault), cached.entries.size());
    return std::move(cached.entries);
  }

  Entries merged;
  merged.reserve(cached.entries.size() + changed_paths.size());
  for (auto& entry : cached.entries) {
    const std::string key = cache_entry_key(entry.path, vault, name_case);
    if (!changed_keys.contains(key) && table.contains(key)) merged.push_back(std::move(entry));
  }
  StampMap stamps = stamp_map(table);
  for (const std::string& relative : changed_paths) {
    if (auto fresh = read_changed_note_entry(vault, relative)) {
      merged.push_back(std::move(*fresh));
    } else {
      // Without its stamp the next scan reads it again, instead of hiding
      // the note until its stamp happens to change.
      stamps.erase(note_key(relative, name_case));
    }
  }
  log::info(cache_log_target, "[vault] scan {} mode=warm entries={} changed={}", paths::path_to_text(vault),
            table.size(), changed_paths.size());
  return write_vault_cache(vault, std::move(merged), std::move(stamps), state.fingerprint());
}

Result<Entries> scan_steps(const fs::path& vault) {
  if (auto checked = check_vault_folder(vault); !checked) return tl::unexpected(checked.error());
  migrate_legacy_vault_cache(vault);
  const paths::NameCase name_case = paths::folder_name_case(vault);
  auto table = walk_vault_stamps(vault, name_case);
  if (!table) return tl::unexpected(table.error());

  CacheFileState state = read_vault_cache_state(vault);
  CacheReadOutcome& outcome = state.outcome;
  switch (outcome.kind) {
    case CacheReadOutcome::Kind::Missing:
      break;
    case CacheReadOutcome::Kind::ParseFailed:
      log::warn(cache_log_target, "{}", outcome.message);
      remove_file_logged(vault_cache_path(vault), "invalid cache file");
      break;
    case CacheReadOutcome::Kind::ReadFailed:
      log::warn(cache_log_target, "{}", outcome.message);
      break;
    case CacheReadOutcome::Kind::Loaded:
      if (vault_cache_is_stale(outcome.cache, vault)) break;
      return warm_scan(vault, *table, std::move(state), name_case);
  }
  return full_scan(vault, *table, name_case);
}

}  // namespace

StampMap stamps_of_listed_notes(const NoteStampTable& table, const Entries& entries, const fs::path& vault,
                                paths::NameCase name_case) {
  std::unordered_set<std::string> listed;
  listed.reserve(entries.size());
  for (const auto& entry : entries) listed.insert(cache_entry_key(entry.path, vault, name_case));
  StampMap stamps;
  for (const auto& [key, item] : table) {
    if (listed.contains(key)) stamps.emplace_hint(stamps.end(), key, item.stamp);
  }
  return stamps;
}

Result<Entries> scan_vault_with_cache(const fs::path& vault) {
  const vault::ScanWarnings one_scan;
  const auto t0 = Clock::now();
  auto result = scan_steps(vault);
  if (!result) {
    log::warn(cache_log_target, "[vault] scan {} failed after {}ms: {}", paths::path_to_text(vault), elapsed_ms(t0),
              result.error());
    return result;
  }
  log::info(cache_log_target, "[vault] scan {} entries={} total={}ms", paths::path_to_text(vault), result->size(),
            elapsed_ms(t0));
  return result;
}

Result<Entries> rescan_vault_cache(const fs::path& vault) {
  if (auto checked = check_vault_folder(vault); !checked) return tl::unexpected(checked.error());
  const vault::ScanWarnings one_scan;
  const auto t0 = Clock::now();
  migrate_legacy_vault_cache(vault);
  auto bytes = read_cache_bytes(vault_cache_path(vault));
  if (!bytes) return tl::unexpected(bytes.error());
  std::optional<CacheFingerprint> expected;
  if (*bytes) expected = cache_fingerprint(**bytes);
  const paths::NameCase name_case = paths::folder_name_case(vault);
  auto table = walk_vault_stamps(vault, name_case);
  if (!table) return tl::unexpected(table.error());
  auto scanned = vault::scan_vault_entries(vault);
  if (!scanned) return scanned;
  StampMap stamps = stamps_of_listed_notes(*table, *scanned, vault, name_case);
  Entries entries = write_vault_cache(vault, std::move(*scanned), std::move(stamps), expected);
  log::info(cache_log_target, "[vault] refresh {} mode=full entries={} total={}ms", paths::path_to_text(vault),
            entries.size(), elapsed_ms(t0));
  return entries;
}

}  // namespace brelto::vault::cache
