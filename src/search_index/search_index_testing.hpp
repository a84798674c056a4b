#pragma once
// Tests only: a smaller in-memory blob limit than kBlobMemoryLimit, so the
// "bodies stay on disk" paths can be tried without 64 MiB of notes.

#include <cstdint>

namespace brelto::search_index::detail {

// The limit in force (kBlobMemoryLimit unless a test replaced it).
std::uint64_t blob_memory_limit();

class ScopedBlobMemoryLimit {
 public:
  explicit ScopedBlobMemoryLimit(std::uint64_t limit);
  ~ScopedBlobMemoryLimit();
  ScopedBlobMemoryLimit(const ScopedBlobMemoryLimit&) = delete;
  ScopedBlobMemoryLimit& operator=(const ScopedBlobMemoryLimit&) = delete;

 private:
  std::uint64_t previous_;
};

}  // namespace brelto::search_index::detail
