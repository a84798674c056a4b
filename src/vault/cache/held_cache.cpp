/*
 * Keeps one process-wide map from a cache file's native path to the cache and identity held for
 * it, with all access under a single mutex. held_cache returns the pointer only when the caller's
 * identity equals the stored one. hold_cache stores only settled identities and otherwise releases
 * the entry. Pointers being dropped are moved into locals declared before the lock guard, so the
 * last reference goes away after the mutex is unlocked.
 */
#include "vault/cache/held_cache.hpp"

#include <time.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace brelto::vault::cache {

namespace {

struct Holder {
  std::mutex lock;
  std::unordered_map<std::string, HeldCache> by_file;
};

Holder& holder() {
  static Holder* const instance = new Holder();  // never destroyed: listings may outlive static teardown
  return *instance;
}

}  // namespace

bool identity_settled(const FileIdentity& identity) {
  struct timespec now {};
  if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return false;
  // For example, 5 s and 7 ns give 5000000007. The strict less-than leaves a change time equal to
  // the current coarse tick unsettled.
  const std::int64_t now_ns = static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
  return identity.ctime_ns < now_ns;
}

std::shared_ptr<const VaultCache> held_cache(const std::filesystem::path& cache_file, const FileIdentity& now) {
  Holder& held = holder();
  std::lock_guard guard(held.lock);
  const auto found = held.by_file.find(cache_file.native());
  if (found == held.by_file.end() || !(found->second.identity == now)) return nullptr;
  return found->second.cache;
}

void hold_cache(const std::filesystem::path& cache_file, HeldCache cache) {
  if (!identity_settled(cache.identity)) {
    release_held_cache(cache_file);
    return;
  }
  Holder& held = holder();
  std::shared_ptr<const VaultCache> replaced;  // freed outside the lock
  std::lock_guard guard(held.lock);
  HeldCache& slot = held.by_file[cache_file.native()];
  replaced = std::move(slot.cache);
  slot = std::move(cache);
}

void release_held_cache(const std::filesystem::path& cache_file) {
  Holder& held = holder();
  std::shared_ptr<const VaultCache> released;
  std::lock_guard guard(held.lock);
  const auto found = held.by_file.find(cache_file.native());
  if (found == held.by_file.end()) return;
  released = std::move(found->second.cache);
  held.by_file.erase(found);
}

}  // namespace brelto::vault::cache
