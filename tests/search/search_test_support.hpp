#pragma once
// Small vaults on disk for the search tests: notes with chosen contents and
// last-write times.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "search/search_result.hpp"
#include "support/file_times.hpp"
#include "support/temp_folder.hpp"

namespace brelto::search::testing {

using test_support::set_modified;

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

}  // namespace brelto::search::testing
