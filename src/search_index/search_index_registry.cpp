/*
 * Keeps one slot per vault that the vault watcher marks and the search loader consumes. Paths
 * become keys by turning backslashes into slashes and lower-casing, so spellings that differ only
 * in separator or case share a slot. search_index_slot finds or creates a slot under the table
 * lock. A mark sets the stale flag and then adds keys; a loader under refresh_lock reads the
 * index, takes the stale mark and the changed keys, and then stores its new index. Each slot
 * guards its index and its key set with separate mutexes, so a mark never waits on an index swap.
 */
#include "search_index/search_index_registry.hpp"

#include <utility>

#include "paths/path_forms.hpp"
#include "paths/path_text.hpp"
#include "text/unicode.hpp"

namespace brelto::search_index {

SearchIndexSlots SEARCH_INDEX_SLOTS;

std::string search_index_key(std::string_view path_text) {
  std::string slashed(path_text);
  // The separator swap works on single bytes before lower-casing, which is sound because a
  // backslash is one ASCII byte in UTF-8. Example: `Notes\Daily.MD` becomes `notes/daily.md`.
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  return text::unicode_lowercase(slashed);
}

std::string search_index_key_of(const std::filesystem::path& path) { return search_index_key(paths::path_to_text(path)); }

std::shared_ptr<const SearchIndex> SearchIndexSlot::current_index() const {
  std::lock_guard guard(index_lock_);
  return index_;
}

bool SearchIndexSlot::take_stale() { return stale_.exchange(false); }

std::unordered_set<std::string> SearchIndexSlot::take_changed() {
  std::unordered_set<std::string> taken;
  std::lock_guard guard(changed_lock_);
  // Swapping with an empty set hands back every key and clears the member in one step under the
  // lock. A key marked at the same time lands in this batch or in the next one, and is never lost.
  taken.swap(changed_);
  return taken;
}

void SearchIndexSlot::store_index(std::shared_ptr<const SearchIndex> index) {
  // Declared outside the guard's scope, so the old pointer outlives the lock.
  std::shared_ptr<const SearchIndex> previous;
  {
    std::lock_guard guard(index_lock_);
    previous = std::exchange(index_, std::move(index));
  }
  // The old index (possibly large) is released outside the lock.
}

void SearchIndexSlot::mark(const std::vector<std::string>& changed_keys) {
  // Stale first: a load that runs between the two steps consumes the mark
  // and leaves the keys for the next load, which is then stale as well.
  stale_.store(true);
  if (changed_keys.empty()) return;
  std::lock_guard guard(changed_lock_);
  changed_.insert(changed_keys.begin(), changed_keys.end());
}

void SearchIndexSlot::mark_all() {
  // The all-changed mark is set before the stale flag, so it is already in place by the time the
  // stale mark can be taken.
  all_changed_.store(true);
  stale_.store(true);
}

bool SearchIndexSlot::take_all_changed() { return all_changed_.exchange(false); }

std::unordered_set<std::string> SearchIndexSlot::changed_snapshot() const {
  std::lock_guard guard(changed_lock_);
  return changed_;
}

std::shared_ptr<SearchIndexSlot> search_index_slot(std::string_view key) {
  std::lock_guard guard(SEARCH_INDEX_SLOTS.lock);
  auto& slots = SEARCH_INDEX_SLOTS.slots;
  // std::less<> allows lookup by string_view without building a string; only a miss allocates the
  // key.
  if (auto found = slots.find(key); found != slots.end()) return found->second;
  auto slot = std::make_shared<SearchIndexSlot>();
  slots.emplace(std::string(key), slot);
  return slot;
}

void mark_search_index_stale(const std::filesystem::path& vault, const std::vector<std::filesystem::path>& changed) {
  // Keys are made before any lock is taken.
  std::vector<std::string> keys;
  keys.reserve(changed.size());
  for (const auto& path : changed) keys.push_back(search_index_key_of(path));
  // An empty `changed` still marks the vault stale, because mark sets the flag before it checks
  // for empty keys.
  search_index_slot(search_index_key_of(vault))->mark(keys);
}

void mark_search_index_all_stale(const std::filesystem::path& vault) {
  search_index_slot(search_index_key_of(vault))->mark_all();
}

}  // namespace brelto::search_index
