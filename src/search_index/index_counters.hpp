#pragma once
// The process-wide counters behind search_index_counters(), bumped with
// relaxed atomics: they are statistics, not synchronisation.

#include <atomic>
#include <cstdint>

namespace brelto::search_index::detail {

struct IndexCounters {
  std::atomic<std::uint64_t> notes_read{0};
  std::atomic<std::uint64_t> index_files_read{0};
  std::atomic<std::uint64_t> index_files_written{0};
  std::atomic<std::uint64_t> loads{0};
  std::atomic<std::uint64_t> refreshes{0};
};

IndexCounters& index_counters();

inline void bump(std::atomic<std::uint64_t>& counter) { counter.fetch_add(1, std::memory_order_relaxed); }

}  // namespace brelto::search_index::detail
