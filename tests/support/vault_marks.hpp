#pragma once
// What changes of a vault left for its caches: the changed-path registry's
// note keys and the search index slot's stale mark with its keys. Taking
// them empties both, so the next take shows only what came after.

#include <filesystem>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "search_index/search_index_registry.hpp"
#include "vault/cache/dirty_paths.hpp"

namespace brelto::test_support {

struct VaultMarks {
  bool index_stale = false;
  std::unordered_set<std::string> index_keys;
  vault::cache::DirtyKeys cache_keys;
  bool operator==(const VaultMarks&) const = default;
};

inline VaultMarks take_vault_marks(const std::filesystem::path& vault) {
  auto slot = search_index::search_index_slot(search_index::search_index_key_of(vault));
  VaultMarks marks;
  marks.index_stale = slot->take_stale();
  marks.index_keys = slot->take_changed();
  marks.cache_keys = vault::cache::take_dirty_cache_paths(vault);
  return marks;
}

// The marks left when `paths` changed: the slot stale (when there are any)
// with their keys, and the registry holding `cache_keys`.
inline VaultMarks expected_marks(const std::vector<std::filesystem::path>& paths,
                                 const vault::cache::DirtyKeys& cache_keys) {
  VaultMarks marks;
  marks.index_stale = !paths.empty();
  for (const auto& path : paths) marks.index_keys.insert(search_index::search_index_key_of(path));
  marks.cache_keys = cache_keys;
  return marks;
}

inline std::ostream& operator<<(std::ostream& out, const VaultMarks& marks) {
  out << "{stale " << marks.index_stale << ", index keys [";
  for (const auto& key : marks.index_keys) out << key << ";";
  out << "], cache keys [";
  for (const auto& key : marks.cache_keys) out << key << ";";
  return out << "]}";
}

}  // namespace brelto::test_support
