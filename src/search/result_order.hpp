#pragma once
// The order of a listing without terms: notes with a modification date
// first, the newest first; equal dates and undated notes by path bytes.

#include <cstdint>
#include <optional>
#include <string_view>

namespace brelto::search {

inline bool newer_first(const std::optional<std::uint64_t>& a_modified, std::string_view a_path,
                        const std::optional<std::uint64_t>& b_modified, std::string_view b_path) {
  if (a_modified.has_value() != b_modified.has_value()) return a_modified.has_value();
  if (a_modified && *a_modified != *b_modified) return *a_modified > *b_modified;
  return a_path < b_path;
}

}  // namespace brelto::search
