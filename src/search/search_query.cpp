/*
 * Turns raw query text into search terms: white-space pieces, each lower-cased and kept once in
 * first-seen order, so "Foo bar foo" gives foo, bar.
 */
#include "search/search_query.hpp"

#include <algorithm>

#include "search/search_text.hpp"
#include "text/unicode.hpp"

namespace brelto::search {

std::vector<std::string> query_terms(std::string_view query) {
  std::vector<std::string> terms;
  for (const auto piece : split_white_space(query)) {
    std::string term = text::unicode_lowercase(piece);
    if (std::find(terms.begin(), terms.end(), term) == terms.end()) terms.push_back(std::move(term));
  }
  return terms;
}

}  // namespace brelto::search
