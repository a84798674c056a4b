/*
 * Registers the note read and write commands with the command table, through two helpers that
 * register_note_io_commands calls in turn. Each lambda only forwards the page's path, content and
 * optional vault path to the matching note function.
 */
#include "commands/vault/note_io/note_io_commands.hpp"

#include <optional>
#include <string>

#include "commands/vault/note_io/note_create.hpp"
#include "commands/vault/note_io/note_read_reply_record.hpp"
#include "commands/vault/note_io/note_reads.hpp"
#include "commands/vault/note_io/note_save.hpp"
#include "commands/vault/note_io/note_validate.hpp"
#include "dispatch/command_registry.hpp"
#include "vault_doctor/paths.hpp"

namespace brelto::commands {

namespace {

using OptionalText = std::optional<std::string>;

void register_read_commands(dispatch::CommandRegistry& registry) {
  // All four reads take the same "path" and optional "vaultPath" and reply with whatever their
  // note function returns.
  registry.add("read_note_for_open", {"path", "vaultPath"},
               [](std::string path, OptionalText vault_path) { return read_note_for_open(path, vault_path); });
  registry.add("get_note_content", {"path", "vaultPath"},
               [](std::string path, OptionalText vault_path) { return get_note_content(path, vault_path); });
  registry.add("read_vault_file_text", {"path", "vaultPath"},
               [](std::string path, OptionalText vault_path) { return read_vault_file_text(path, vault_path); });
  registry.add("reload_vault_entry", {"path", "vaultPath"},
               [](std::string path, OptionalText vault_path) { return reload_vault_entry(path, vault_path); });
}

void register_write_commands(dispatch::CommandRegistry& registry) {
  // The command table runs the save on the blocking pool.
  registry.add("save_note_content", {"path", "content", "vaultPath"},
               [](std::string path, std::string content, OptionalText vault_path) {
                 // The doctor's data root is looked up on every save, not once at registration.
                 return save_note_content(vault_doctor::doctor_data_root(), path, content, vault_path);
               });
  registry.add("create_note_content", {"path", "content", "vaultPath"},
               [](std::string path, std::string content, OptionalText vault_path) {
                 // The arguments are moved, and this overload supplies the doctor root and the
                 // process-wide self-write registry itself.
                 return create_note_in_vault(std::move(path), std::move(content), std::move(vault_path));
               });
  registry.add("validate_note_content", {"path", "content", "vaultPath"},
               [](std::string path, std::string content, OptionalText vault_path) {
                 // Validation gets the same three arguments as a save.
                 return validate_note_content(path, content, vault_path);
               });
}

}  // namespace

void register_note_io_commands(dispatch::CommandRegistry& registry) {
  register_read_commands(registry);
  register_write_commands(registry);
}

}  // namespace brelto::commands
