#pragma once
// Whole milliseconds of monotonic time, as the cache's timing lines show
// them (rounded down).

#include <chrono>
#include <cstdint>

namespace brelto::vault::cache {

inline std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
  const auto spent = std::chrono::steady_clock::now() - since;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count());
}

}  // namespace brelto::vault::cache
