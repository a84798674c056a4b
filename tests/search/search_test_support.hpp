#pragma once
// Small vaults on disk for the search tests: notes with chosen contents and
// last-write times, and the cache folder pointed at a temp folder.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "search/search_result.hpp"
#include "support/scoped_env_var.hpp"
#include "support/temp_folder.hpp"

namespace brelto::search::testing {

// Sets the file's last-write (and access) time to `seconds` since 1970.
inline void set_modified(const std::filesystem::path& file, std::int64_t seconds) {
  struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

inline void write_note(const std::filesystem::path& file, std::string_view text,
                       std::optional<std::int64_t> modified = std::nullopt) {
  test_support::write_text_file(file, text);
  if (modified) set_modified(file, *modified);
}

// The paths of the hits, in order.
inline std::vector<std::string> paths_of(const std::vector<SearchResult>& results) {
  std::vector<std::string> paths;
  for (const auto& result : results) paths.push_back(result.path);
  return paths;
}

// Points `brelto_cache_dir` at a fresh folder for its lifetime.
class ScopedCacheDir {
 public:
  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  test_support::TempFolder folder_{"brelto-search-cache"};
  test_support::ScopedEnvVar env_{"brelto_cache_dir", folder_.path().string()};
};

}  // namespace brelto::search::testing
