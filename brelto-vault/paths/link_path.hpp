#pragma once
// Lexical resolution of a link target against a folder of the vault.

#include <optional>
#include <string>
#include <string_view>

namespace brelto::paths {

// `target` resolved against the folder `base` (both relative, `/`
// separators): empty segments and `.` skipped, `..` climbing one segment.
// None when it climbs above `base`'s root or nothing is left.
std::optional<std::string> normalize_link_path(std::string_view base, std::string_view target);

}  // namespace brelto::paths
