/*
 * Registers the four deletion commands with their JSON argument keys; each lambda takes the
 * decoded values and forwards them to its handler. vaultPath may be absent, and each handler
 * decides for itself how a blank one is treated.
 */
#include "commands/vault/deletion/deletion_commands.hpp"

#include <optional>
#include <string>
#include <vector>

#include "commands/vault/deletion/batch_delete.hpp"
#include "commands/vault/deletion/delete_note.hpp"
#include "commands/vault/deletion/plugin_trash.hpp"
#include "dispatch/command_registry.hpp"

namespace brelto::commands {

void register_deletion_commands(dispatch::CommandRegistry& registry) {
  registry.add("delete_note", {"path", "vaultPath"}, [](std::string path, std::optional<std::string> vault_path) {
    return delete_note(path, vault_path);
  });
  registry.add("batch_delete_notes", {"paths", "vaultPath"},
               [](std::vector<std::string> paths, std::optional<std::string> vault_path) {
                 return batch_delete_notes(paths, vault_path);
               });
  // Takes the same keys as batch_delete_notes but calls batch_delete_notes_async, which never
  // sweeps attachments.
  registry.add("batch_delete_notes_async", {"paths", "vaultPath"},
               [](std::vector<std::string> paths, std::optional<std::string> vault_path) {
                 return batch_delete_notes_async(paths, vault_path);
               });
  registry.add("trash_plugin_note", {"path", "vaultPath"},
               [](std::string path, std::optional<std::string> vault_path) {
                 return trash_plugin_note(path, vault_path);
               });
}

}  // namespace brelto::commands
