#pragma once
// The process-wide table that joins the vault watcher to the search index:
// one slot per vault with its last built index, a stale mark and the keys of
// the paths reported changed since the last load.

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "search_index/search_index.hpp"

namespace brelto::search_index {

// `\` -> `/`, then full Unicode lower case; nothing else (not the note-cache
// path key: trailing separators and prefixes stay).
std::string search_index_key(std::string_view path_text);
// The same over a path's text (what is not UTF-8 becomes U+FFFD).
std::string search_index_key_of(const std::filesystem::path& path);

class SearchIndexSlot {
 public:
  // The loader's steps, in the order it takes them.
  std::shared_ptr<const SearchIndex> current_index() const;
  bool take_stale();  // swaps the mark to false
  std::unordered_set<std::string> take_changed();
  void store_index(std::shared_ptr<const SearchIndex> index);

  // Held by a load from the stale check to the store: loads of one vault
  // run one after another, so none returns an index older than a mark it
  // saw consumed.
  std::mutex& refresh_lock() { return refresh_lock_; }

  // What a mark does: stale first, then the keys.
  void mark(const std::vector<std::string>& changed_keys);
  // Every note counts as changed for the next load (changes were lost).
  void mark_all();
  bool take_all_changed();  // swaps that mark to false

  // For tests: the state without consuming it.
  bool is_stale() const { return stale_.load(); }
  std::unordered_set<std::string> changed_snapshot() const;

 private:
  std::mutex refresh_lock_;
  mutable std::mutex index_lock_;
  std::shared_ptr<const SearchIndex> index_;
  mutable std::mutex changed_lock_;
  std::unordered_set<std::string> changed_;
  std::atomic<bool> stale_{false};
  std::atomic<bool> all_changed_{false};
};

// Key -> slot, created on first use, never removed. Keys compare as exact
// texts. The lock is held only while a slot is found or created.
struct SearchIndexSlots {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<SearchIndexSlot>, std::less<>> slots;
};
extern SearchIndexSlots SEARCH_INDEX_SLOTS;

// The vault's slot (by search_index_key), created when missing.
std::shared_ptr<SearchIndexSlot> search_index_slot(std::string_view key);

// Called by the vault watcher for every non-empty batch: marks the vault
// stale and records the keys of the changed paths. Creates the slot of a
// vault never searched. Cannot fail.
void mark_search_index_stale(const std::filesystem::path& vault, const std::vector<std::filesystem::path>& changed);

// Marks the vault stale with every note of it to be read again.
void mark_search_index_all_stale(const std::filesystem::path& vault);

}  // namespace brelto::search_index
