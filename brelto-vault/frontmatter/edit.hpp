#pragma once
// Setting or removing one key of a note's frontmatter block, line by line:
// every other line of the block stays byte for byte as it was.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "frontmatter/value.hpp"

namespace brelto::vault {

// Sets `key` to `value`, or removes it when `value` is none or null. Lines
// whose key equals `key` (`frontmatter_keys_equal`) are replaced together
// with their indented value lines; a missing key is appended; a note without
// frontmatter gets a new LF block in front. Fails with "Malformed
// frontmatter: no closing ---" for an unclosed block.
Result<std::string> edit_frontmatter_key(std::string_view text, std::string_view key,
                                         const std::optional<FrontmatterValue>& value);

// The key a frontmatter line declares (quoted keys taken verbatim), or none.
std::optional<std::string_view> frontmatter_edit_line_key(std::string_view line);

}  // namespace brelto::vault
