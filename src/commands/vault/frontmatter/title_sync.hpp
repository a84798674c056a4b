#pragma once
// Bringing a note's `_title` in line with its file name, from the page.

#include <optional>
#include <string>

#include "base/result.hpp"

namespace brelto::commands {

// The note must exist inside a registered vault (the one `vault_path` names,
// else the known vault holding the path, else the active vault). True when
// the note was rewritten, false when its `_title` already matched. The
// rewrite is atomic; like a change made by another program it is not
// recorded as the app's own write.
Result<bool> sync_note_title(std::string path, std::optional<std::string> vault_path);

}  // namespace brelto::commands
