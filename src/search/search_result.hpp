#pragma once
// One hit of a keyword search as the page shows it.

#include <string>
#include <vector>

namespace brelto::search {

struct SearchResult {
  std::string title;
  std::string path;  // the note file's path as text
  std::string snippet;
  double score = 0;
  std::vector<std::string> tags;

  bool operator==(const SearchResult&) const = default;
};

}  // namespace brelto::search
