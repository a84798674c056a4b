#pragma once
// Creating a new note inside a vault: the page's `create_note_content` and
// the AI chat's note tool both come through here.

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "commands/vault/note_io/created_note.hpp"

namespace brelto::vault_watcher {
class SelfWriteRegistry;
SelfWriteRegistry& process_self_writes();
}  // namespace brelto::vault_watcher

namespace brelto::commands {

// Creates the note at `note_path` (absolute, relative to the vault or "~")
// in the vault `vault_path` names, else the known vault holding the path,
// else the active vault. Only the active vault or a registered one is
// written to, and the path must stay inside it. The text gets a new `_id`,
// `_date` and `_modified`; an existing file is refused ("File already
// exists: {}"). Audited when the doctor's data folder is known.
Result<CreatedNote> create_note_in_vault(std::string note_path, std::string text,
                                         std::optional<std::string> vault_path);

// The same with the doctor root and the self-write registry given.
Result<CreatedNote> create_note_in_vault(const std::optional<std::filesystem::path>& doctor_root,
                                         std::string note_path, std::string text,
                                         std::optional<std::string> vault_path,
                                         vault_watcher::SelfWriteRegistry& self_writes);

// Creates the file at the checked `target`, audits the attempt (allowed or,
// for a tripwire refusal, refused) when `doctor_root` is set, reads the new
// note back and builds its entry. The path is recorded as a self-write only
// when all of that succeeded.
Result<CreatedNote> create_note_with_audit(const std::optional<std::filesystem::path>& doctor_root,
                                           const std::string& text, const std::filesystem::path& target,
                                           vault_watcher::SelfWriteRegistry& self_writes =
                                               vault_watcher::process_self_writes());

}  // namespace brelto::commands
