#pragma once
// A keyword query prepared for one search: its filter, its terms and
// whether frontmatter stays out of the searched text.

#include <string>
#include <string_view>
#include <vector>

#include "search/search_filter.hpp"

namespace brelto::search {

struct SearchQuery {
  SearchFilter filter;
  // Non-empty, free of white space, lower-cased, each once, in the order
  // they first appear in the query.
  std::vector<std::string> terms;
  bool exclude_frontmatter = false;
};

// The query split at Unicode white space, each piece fully lower-cased,
// repeats dropped.
std::vector<std::string> query_terms(std::string_view query);

}  // namespace brelto::search
