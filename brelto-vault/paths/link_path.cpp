/*
 * Resolves a link target lexically against a folder. The base segments are collected without empty
 * ones, then the target segments are applied on top, where `..` pops one segment and a climb past
 * the root makes the whole result none.
 */
#include "paths/link_path.hpp"

#include <vector>

namespace brelto::paths {
namespace {

// The segments of `text` between `/`, empty ones included.
template <class Visit>
void for_each_segment(std::string_view text, Visit visit) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = text.find('/', start);
    // An npos length takes the rest of the text, so "a//b" yields "a", "", "b" and the empty text
    // yields one empty segment.
    visit(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return;
    start = slash + 1;
  }
}

}  // namespace

std::optional<std::string> normalize_link_path(std::string_view base, std::string_view target) {
  std::vector<std::string_view> segments;
  for_each_segment(base, [&](std::string_view segment) {
    if (!segment.empty()) segments.push_back(segment);
  });
  bool escaped = false;
  for_each_segment(target, [&](std::string_view segment) {
    // Once escaped, later segments are ignored, so "../a" against an empty base fails even though
    // "a" follows.
    if (escaped || segment.empty() || segment == ".") return;
    if (segment == "..") {
      if (segments.empty()) {
        escaped = true;
      } else {
        segments.pop_back();
      }
      return;
    }
    segments.push_back(segment);
  });
  // Example: base "notes" with target "../../x" pops "notes", then escapes and gives none; an
  // empty base with target "." leaves nothing and also gives none.
  if (escaped || segments.empty()) return std::nullopt;
  std::string joined;
  for (std::string_view segment : segments) {
    if (!joined.empty()) joined += '/';
    joined += segment;
  }
  return joined;
}

}  // namespace brelto::paths
