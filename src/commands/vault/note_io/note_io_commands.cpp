#include "commands/vault/note_io/note_io_commands.hpp"

#include "shell/dispatcher/command_registry.hpp"

namespace brelto::commands::vault {

void register_note_io_commands(shell::CommandRegistry& /*registry*/) {}

}  // namespace brelto::commands::vault
