#pragma once
// The editor's save of one note inside a vault.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::vault_watcher {
class SelfWriteRegistry;
SelfWriteRegistry& process_self_writes();
}  // namespace brelto::vault_watcher

namespace brelto::commands {

// Settles the vault (only the active vault or one the user registered, as
// for every write), keeps `path` inside it (the note may not exist yet) and
// writes `content` through the guarded save: unchanged Markdown is left
// alone, otherwise `_modified` is stamped and the write tripwire applies
// ("brelto_tripwire:..."). With `doctor_root` the save is audited with
// origin "editor". Only a successful save is recorded in `self_writes`.
Status save_note_content(const std::optional<std::filesystem::path>& doctor_root, const std::string& path,
                         const std::string& content, const std::optional<std::string>& vault_path,
                         vault_watcher::SelfWriteRegistry& self_writes = vault_watcher::process_self_writes());

// The guarded save of a checked note path: reads the old bytes, saves
// through `save_note_stamped` (tripwire and `_modified`), has the doctor
// audit it when `doctor_root` is set, and only after a successful save
// records the path as the app's own write (in `self_writes`, the
// process-wide registry unless a test gives its own). The save's result
// comes back unchanged.
Status write_note_guarded(const std::optional<std::filesystem::path>& doctor_root, const std::filesystem::path& note_path,
                          std::string_view text,
                          vault_watcher::SelfWriteRegistry& self_writes = vault_watcher::process_self_writes());

}  // namespace brelto::commands
