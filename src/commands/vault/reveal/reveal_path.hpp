#pragma once
// Showing a path in the system file manager: a folder opened itself,
// anything else shown inside its containing folder. No vault boundary: the
// page may show any existing path.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::commands {

inline constexpr std::string_view kInspectPathKey = "fileActions.error.inspectPath";
inline constexpr std::string_view kPathMissingKey = "fileActions.error.pathMissing";

// Only a verbatim prefix is removed from `path` (no `~`, no vault check).
// Errors: the "fileActions.error.inspectPath" text when the file system
// cannot say whether the path exists (logged under "vault"), the
// "fileActions.error.pathMissing" text when it does not, or the opener's
// error text.
Status reveal_path_in_file_manager(std::string path);

}  // namespace brelto::commands
