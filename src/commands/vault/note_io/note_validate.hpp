#pragma once
// Whether a note on disk holds exactly a given text.

#include <optional>
#include <string>

#include "base/result.hpp"

namespace brelto::commands {

// True when the existing note at `path` (inside the settled vault) holds
// exactly the UTF-8 bytes of `content`: no line ending, stamp or
// frontmatter is normalised. Writes, audits and records nothing.
Result<bool> validate_note_content(const std::string& path, const std::string& content,
                                   const std::optional<std::string>& vault_path);

}  // namespace brelto::commands
