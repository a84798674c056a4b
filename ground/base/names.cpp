#include "base/names.hpp"

#include <algorithm>

namespace brelto {

std::vector<std::string> dedup_strings(const std::vector<std::string>& texts) {
  // The lists are a few dozen names long; a pairwise look-back is enough.
  std::vector<std::string> kept;
  for (const auto& text : texts) {
    if (std::find(kept.begin(), kept.end(), text) == kept.end()) kept.push_back(text);
  }
  return kept;
}

std::optional<std::string> take_identifier_prefix(std::string_view text) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.empty() || !letter(text.front())) return std::nullopt;
  for (char c : text.substr(1)) {
    if (!letter(c) && !digit(c)) return std::nullopt;
  }
  return std::string(text);
}

}  // namespace brelto
