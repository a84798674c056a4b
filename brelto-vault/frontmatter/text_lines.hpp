#pragma once
// Line helpers of the frontmatter code.

#include <string_view>
#include <vector>

namespace brelto::frontmatter::detail {

// Lines split at LF, a CR before the LF dropped; a final LF makes no empty
// last line and the empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace brelto::frontmatter::detail
