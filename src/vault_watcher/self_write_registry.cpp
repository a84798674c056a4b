/*
 * Keeps two timestamped tables behind separate mutexes, one of file keys and one of folder keys.
 * mark, mark_ahead and mark_tree write to them, and contains queries them. Every access first
 * prunes expired records, so a stale one never matches. The free functions route to one
 * process-wide registry created on first use.
 */
#include "vault_watcher/self_write_registry.hpp"

#include <utility>

#include "paths/path_forms.hpp"
#include "paths/path_key.hpp"
#include "text/unicode.hpp"

namespace brelto::vault_watcher {

namespace {

// The key of the nearest ancestor of the path whose key is `key`, or false
// once `key` is a root ("/", "c:") or a single component.
bool to_parent_key(std::string& key) {
  // Examples: "/a/b" gives "/a", then "/", then false; "c:/x" gives "c:", then false.
  const auto slash = key.rfind('/');
  if (slash == std::string::npos) return false;
  if (slash == 0) {
    if (key.size() == 1) return false;
    key.resize(1);
    return true;
  }
  key.resize(slash);
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return true;
}

}  // namespace

std::string self_write_key(const std::filesystem::path& path) {
  return text::unicode_lowercase(paths::normalize_path_key(paths::path_to_text(path)));
}

SelfWriteRegistry::SelfWriteRegistry(Clock clock) : clock_(std::move(clock)) {}

void SelfWriteRegistry::prune(Table& table) const {
  // A record exactly two seconds old counts as expired; the clock is read again for each record.
  std::erase_if(table, [this](const auto& record) { return clock_() - record.second >= kSelfWriteRetention; });
}

void SelfWriteRegistry::mark(const std::filesystem::path& path) {
  const auto now = clock_();
  std::lock_guard lock(paths_mutex_);
  prune(paths_);
  paths_[self_write_key(path)] = now;
}

SelfWriteRegistry::AheadMark SelfWriteRegistry::mark_ahead(const std::filesystem::path& path) {
  AheadMark ahead{self_write_key(path), clock_(), std::nullopt};
  std::lock_guard lock(paths_mutex_);
  prune(paths_);
  auto [at, added] = paths_.try_emplace(ahead.key, ahead.at);
  // When a record already exists, its older time is kept in `previous` for withdraw.
  if (!added) ahead.previous = std::exchange(at->second, ahead.at);
  return ahead;
}

void SelfWriteRegistry::withdraw(const AheadMark& mark) {
  std::lock_guard lock(paths_mutex_);
  auto at = paths_.find(mark.key);
  // Only a record still bearing this mark's time is undone. A later mark, or a prune that removed
  // the record, makes withdraw do nothing.
  if (at == paths_.end() || at->second != mark.at) return;
  if (mark.previous) {
    at->second = *mark.previous;
  } else {
    paths_.erase(at);
  }
}

void SelfWriteRegistry::mark_tree(const std::filesystem::path& path) {
  const auto now = clock_();
  std::lock_guard lock(trees_mutex_);
  prune(trees_);
  trees_[self_write_key(path)] = now;
}

bool SelfWriteRegistry::contains(const std::filesystem::path& path) {
  {
    // The file table is checked and unlocked before the folder table is locked, so the two locks
    // are never held together.
    std::lock_guard lock(paths_mutex_);
    prune(paths_);
    if (!paths_.empty() && paths_.contains(self_write_key(path))) return true;
  }
  std::lock_guard lock(trees_mutex_);
  prune(trees_);
  if (trees_.empty()) return false;
  // The asked path itself, then each folder above it, nearest first.
  std::string key = self_write_key(path);
  // With the folder "/v/notes" marked, "/v/notes/a.md" matches on the second step.
  do {
    if (trees_.contains(key)) return true;
  } while (to_parent_key(key));
  return false;
}

SelfWriteRegistry& process_self_writes() {
  static SelfWriteRegistry registry;
  return registry;
}

void mark_self_write(const std::filesystem::path& path) { process_self_writes().mark(path); }

void mark_self_write_tree(const std::filesystem::path& path) { process_self_writes().mark_tree(path); }

bool is_self_write(const std::filesystem::path& path) { return process_self_writes().contains(path); }

}  // namespace brelto::vault_watcher
