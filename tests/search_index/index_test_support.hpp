#pragma once
// Helpers of the search index tests: notes with chosen times and counter
// deltas.

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "search_index/search_index.hpp"
#include "search_index/search_index_registry.hpp"
#include "support/temp_folder.hpp"

namespace brelto::search_index::testing {

namespace fs = std::filesystem;

// Sets a file's last-write time to `seconds` from now (negative: the past).
inline void set_mtime_offset(const fs::path& file, std::int64_t seconds) {
  fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
}

// A note last written an hour ago, so a later index file is newer than it.
inline void write_old_note(const fs::path& file, std::string_view text, std::int64_t age_seconds = 3600) {
  test_support::write_text_file(file, text);
  set_mtime_offset(file, -age_seconds);
}

inline std::uint64_t mtime_ns(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000ULL +
         static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
}

// Counter changes since construction.
class CounterDelta {
 public:
  CounterDelta() : start_(search_index_counters()) {}
  std::uint64_t notes_read() const { return search_index_counters().notes_read - start_.notes_read; }
  std::uint64_t files_read() const { return search_index_counters().index_files_read - start_.index_files_read; }
  std::uint64_t writes() const { return search_index_counters().index_files_written - start_.index_files_written; }
  std::uint64_t refreshes() const { return search_index_counters().refreshes - start_.refreshes; }

 private:
  SearchIndexCounters start_;
};

// Drops the vault's in-memory index, as a new process would start.
inline void forget_in_memory_index(const fs::path& vault) {
  search_index_slot(search_index_key_of(vault))->store_index(nullptr);
}

}  // namespace brelto::search_index::testing
