/*
 * Collects the targets of `[[...]]` links in a single forward scan, then sorts the list and
 * removes duplicates.
 */
#include "vault/entries/outgoing_links.hpp"

#include <algorithm>

namespace brelto::vault {

std::vector<std::string> outgoing_links(std::string_view content) {
  std::vector<std::string> links;
  std::size_t at = 0;
  for (;;) {
    const auto open = content.find("[[", at);
    if (open == std::string_view::npos) break;
    const auto close = content.find("]]", open + 2);
    if (close == std::string_view::npos) break;
    std::string_view target = content.substr(open + 2, close - open - 2);
    if (const auto bar = target.find('|'); bar != std::string_view::npos) target = target.substr(0, bar);
    if (!target.empty()) links.emplace_back(target);
    // The search resumes after the closing "]]", so "[[a]]b]]" yields only "a".
    at = close + 2;
  }
  std::sort(links.begin(), links.end());
  // `unique` only drops adjacent duplicates, which is why the sort comes first.
  links.erase(std::unique(links.begin(), links.end()), links.end());
  return links;
}

}  // namespace brelto::vault
