/*
 * Keeps a process-wide, in-memory registry of the notes, and of whole vaults, that the next cached
 * scan must read again. Marks are stored under a key derived from the vault path and are removed
 * by the matching take call; a single mutex guards all of it.
 */
#include "vault/cache/dirty_paths.hpp"

#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "paths/path_forms.hpp"
#include "paths/path_key.hpp"
#include "vault/cache/cache_key.hpp"

namespace brelto::vault::cache {

namespace {

// One mutex guards both members: per-vault sets of note keys, and the keys of vaults marked whole.
struct Registry {
  std::mutex mutex;
  std::unordered_map<std::string, DirtyKeys> vaults;
  std::unordered_set<std::string> whole_vaults;
};

Registry& registry() {
  // A function-local static, built once on first use, safely across threads.
  static Registry instance;
  return instance;
}

// Marking and taking both derive the key here, so they find the same record.
std::string vault_key(const std::filesystem::path& vault) {
  return paths::normalize_path_key(paths::path_to_text(vault));
}

}  // namespace

void mark_cache_paths_dirty(const std::filesystem::path& vault, const std::vector<std::string>& paths) {
  mark_cache_paths_dirty(vault, std::vector<std::filesystem::path>(paths.begin(), paths.end()));
}

void mark_cache_paths_dirty(const std::filesystem::path& vault, const std::vector<std::filesystem::path>& paths) {
  if (paths.empty()) return;
  const std::string key = vault_key(vault);
  // Keys are worked out from the texts alone before the lock is taken; the
  // keys of one call still enter the set together.
  std::vector<std::string> keys;
  keys.reserve(paths.size());
  for (const auto& path : paths) {
    // Paths outside the vault are skipped, yet the vault's record is still created below.
    if (auto relative = paths::vault_relative_path(vault, path)) keys.push_back(note_key(*relative));
  }
  Registry& table = registry();
  std::lock_guard lock(table.mutex);
  DirtyKeys& dirty = table.vaults[key];
  for (auto& note : keys) dirty.insert(std::move(note));
}

DirtyKeys take_dirty_cache_paths(const std::filesystem::path& vault) {
  const std::string key = vault_key(vault);
  Registry& table = registry();
  std::lock_guard lock(table.mutex);
  // extract removes the vault's entry and moves its set out without copying; an absent vault
  // yields an empty set.
  auto node = table.vaults.extract(key);
  return node ? std::move(node.mapped()) : DirtyKeys{};
}

void mark_whole_vault_dirty(const std::filesystem::path& vault) {
  std::string key = vault_key(vault);
  Registry& table = registry();
  std::lock_guard lock(table.mutex);
  table.whole_vaults.insert(std::move(key));
}

bool take_whole_vault_dirty(const std::filesystem::path& vault) {
  const std::string key = vault_key(vault);
  Registry& table = registry();
  std::lock_guard lock(table.mutex);
  // erase returns the number removed, so the flag is reported and cleared in one locked step.
  return table.whole_vaults.erase(key) != 0;
}

}  // namespace brelto::vault::cache
