/*
 * Each test folds a key the same way, trimming Unicode white space and then lowering ASCII
 * letters, so equality, the known-key lookup and the reserved check agree on which spellings name
 * one key.
 */
#include "frontmatter/keys.hpp"

#include <string>

#include "base/text.hpp"
#include "text/unicode.hpp"

namespace brelto::frontmatter {
namespace {

std::string folded(std::string_view key) { return ascii_lowercase(text::trim_white_space(key)); }

}  // namespace

bool frontmatter_keys_equal(std::string_view a, std::string_view b) { return folded(a) == folded(b); }

std::optional<std::string_view> canonical_frontmatter_key(std::string_view key) {
  const std::string lowered = folded(key);
  for (std::string_view known : kKnownFrontmatterKeys) {
    // The returned view points into the constant table, not into `key`.
    if (lowered == known) return known;
  }
  return std::nullopt;
}

bool is_reserved_frontmatter_key(std::string_view key) {
  const std::string lowered = folded(key);
  return lowered.starts_with('_') || canonical_frontmatter_key(lowered).has_value();
}

}  // namespace brelto::frontmatter
