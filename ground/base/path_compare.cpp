/*
 * Walks path components with std::filesystem iterators, skipping the components counts() rejects
 * on each side before comparing the rest by their native bytes.
 */
#include "base/path_compare.hpp"

namespace brelto {

namespace fs = std::filesystem;

namespace {

bool counts(const fs::path& component) { return !component.empty() && component != "."; }

}  // namespace

bool same_path(const fs::path& a, const fs::path& b) {
  auto at_a = a.begin();
  auto at_b = b.begin();
  for (;;) {
    while (at_a != a.end() && !counts(*at_a)) ++at_a;
    while (at_b != b.end() && !counts(*at_b)) ++at_b;
    // The paths are equal only when both run out together: "a/b/" and "a/b" match, but "a/b" and
    // "a/b/c" do not.
    if (at_a == a.end() || at_b == b.end()) return at_a == a.end() && at_b == b.end();
    if (at_a->native() != at_b->native()) return false;
    ++at_a;
    ++at_b;
  }
}

bool path_inside(const fs::path& path, const fs::path& root) {
  auto at = path.begin();
  for (const auto& part : root) {
    if (!counts(part)) continue;
    while (at != path.end() && !counts(*at)) ++at;
    if (at == path.end() || at->native() != part.native()) return false;
    ++at;
  }
  // Every root component matched; an empty root lies above every path.
  return true;
}

std::size_t path_depth(const fs::path& path) {
  std::size_t depth = 0;
  for (const auto& part : path) depth += counts(part) ? 1 : 0;
  return depth;
}

}  // namespace brelto
