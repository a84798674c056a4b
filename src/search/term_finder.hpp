#pragma once
// Plain byte-wise substring search for one query term, set up once per
// search and used on every document: the scoring loop runs it over the
// whole lower-cased text of the vault.

#include <cstddef>
#include <string>
#include <string_view>

namespace brelto::search {

class TermFinder {
 public:
  explicit TermFinder(std::string term);

  const std::string& term() const { return term_; }

  // The offset of the first occurrence at or after `from`, or npos.
  std::size_t find(std::string_view text, std::size_t from = 0) const;

  // Occurrences from left to right without overlap, the first of which is
  // at `first` (an offset that find returned).
  std::size_t count_from(std::string_view text, std::size_t first) const;

  // Occurrences in the whole text, without overlap.
  std::size_t count(std::string_view text) const;

 private:
  std::string term_;
};

}  // namespace brelto::search
