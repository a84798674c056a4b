#pragma once
// delete_note: one note of a registered vault, removed for good.

#include <optional>
#include <string>

#include "base/result.hpp"
#include "commands/vault/deletion/deletion_replies.hpp"

namespace brelto::commands {

// The vault is the one `vault_path` names (blank counts as absent), else
// the known vault holding `path`, else the active vault; `path` must be an
// existing file inside it. With a non-blank `vault_path` the attachment
// sweep runs; without, the note alone goes and the counts are 0.
Result<DeleteNoteReply> delete_note(const std::string& path, const std::optional<std::string>& vault_path);

}  // namespace brelto::commands
