/*
 * Reads a vault's note cache without scanning any note. read_cache_snapshot loads the cache and
 * yields its stored entries only when the load succeeded and the cache is not stale; otherwise it
 * yields nothing. list_vault_tree_cached checks the vault folder and migrates a legacy cache
 * first, then takes the snapshot and logs whether it was a hit or a miss, with its timing.
 */
#include "vault/cache/cache_snapshot.hpp"

#include <chrono>

#include "log/log.hpp"
#include "paths/path_forms.hpp"
#include "vault/cache/cache_log.hpp"
#include "vault/cache/cache_read.hpp"
#include "vault/cache/elapsed.hpp"
#include "vault/cache/legacy_cache.hpp"
#include "vault/cache/vault_folder_check.hpp"

namespace brelto::vault::cache {

std::optional<std::vector<vault::VaultEntry>> read_cache_snapshot(const std::filesystem::path& vault) {
  // The cache held in memory when the file is still the one held.
  LoadedCache loaded = load_vault_cache(vault);
  switch (loaded.kind) {
    case CacheReadOutcome::Kind::ReadFailed:
    case CacheReadOutcome::Kind::ParseFailed:
      log::warn(cache_log_target, "{}", loaded.message);
      return std::nullopt;
    case CacheReadOutcome::Kind::Missing:
      return std::nullopt;
    case CacheReadOutcome::Kind::Loaded:
      break;
  }
  // A stale cache counts as a miss, as a missing file does, and nothing is logged for it.
  if (vault_cache_is_stale(*loaded.cache, vault)) return std::nullopt;
  return loaded.cache->entries;
}

Result<std::optional<std::vector<vault::VaultEntry>>> list_vault_tree_cached(const std::filesystem::path& vault) {
  if (auto checked = check_vault_folder(vault); !checked) return tl::unexpected(checked.error());
  const auto t0 = std::chrono::steady_clock::now();
  migrate_legacy_vault_cache(vault);
  auto snapshot = read_cache_snapshot(vault);
  log::info(cache_log_target, "[vault] tree {} mode={} entries={} total={}ms", paths::path_to_text(vault),
            snapshot ? "cache" : "miss", snapshot ? snapshot->size() : 0, elapsed_ms(t0));
  return snapshot;
}

}  // namespace brelto::vault::cache
