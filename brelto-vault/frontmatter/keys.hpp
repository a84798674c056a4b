#pragma once
// Frontmatter keys: comparison, the keys the application itself knows, and
// the reserved ones that never count as the user's own.

#include <array>
#include <optional>
#include <string_view>

namespace brelto::frontmatter {

// The ten known keys in their canonical form.
inline constexpr std::array<std::string_view, 10> kKnownFrontmatterKeys{
    "_id", "_title", "_icon", "_width", "_archived", "_organized", "_favorite", "_favorite_index", "tags", "status"};

// Equal after trimming Unicode white space and lowering ASCII letters.
bool frontmatter_keys_equal(std::string_view a, std::string_view b);

// The canonical form of a known key (trimmed, ASCII case ignored), or none.
std::optional<std::string_view> canonical_frontmatter_key(std::string_view key);

// True for a key that, trimmed and lowered, begins with `_` or is known.
bool is_reserved_frontmatter_key(std::string_view key);

}  // namespace brelto::frontmatter
