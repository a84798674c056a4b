#pragma once
// The small YAML writer behind frontmatter edits: one `key: value` entry per
// key. Whatever it writes reads back through a YAML core-schema reader as the
// same key and value.

#include <string>
#include <string_view>
#include <vector>

#include "frontmatter/value.hpp"

namespace brelto::frontmatter {

// Always one entry: the key, `: `, then the value (a block scalar spans
// several LF-separated lines).
std::vector<std::string> render_frontmatter_line(std::string_view key, const FrontmatterValue& value);

// Bare when made of ASCII letters, digits, `-` and `_` and not read as
// another type (`true`, `123`, the empty key); otherwise double-quoted.
std::string render_frontmatter_key(std::string_view key);

std::string render_frontmatter_value(const FrontmatterValue& value);

// `\` put before every double quotation mark, nothing else changed.
std::string escape_double_quotes(std::string_view text);

// `text` as a YAML double-quoted scalar, quotes included: `"` and `\`
// escaped, line breaks and characters YAML does not allow raw written as
// escapes (tabs stay raw).
std::string double_quoted_scalar(std::string_view text);

}  // namespace brelto::frontmatter
