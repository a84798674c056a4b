#pragma once
// Setting or removing one top-level key of a note's frontmatter block: the
// lines the key's entry occupies are replaced or removed, every other byte
// of the note stays as it was.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "frontmatter/value.hpp"

namespace brelto::frontmatter {

// Sets `key` to `value`, or removes it when `value` is none or null. The
// block's top-level entries are found by the YAML parser (a block it
// refuses by a cautious line rule); an entry whose key equals `key`
// (`frontmatter_keys_equal`) is replaced with its whole value, a key written
// twice keeps its first place and one entry, a missing key is appended, and
// a note without frontmatter gets a new LF block in front (after a
// byte-order mark). Removing an absent key gives the text unchanged. Fails
// with "Malformed frontmatter: no closing ---" for an unclosed block.
Result<std::string> edit_frontmatter_key(std::string_view text, std::string_view key,
                                         const std::optional<FrontmatterValue>& value);

// The key a frontmatter line declares (quoted keys taken verbatim), or none.
std::optional<std::string_view> frontmatter_edit_line_key(std::string_view line);

}  // namespace brelto::frontmatter
