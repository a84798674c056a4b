#pragma once
// Line and white-space helpers of the frontmatter code.

#include <string_view>
#include <vector>

namespace brelto::frontmatter::detail {

// `text` without its leading Unicode white space.
std::string_view trim_start_white_space(std::string_view text);

// Lines split at LF, a CR before the LF dropped; a final LF makes no empty
// last line and the empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace brelto::frontmatter::detail
