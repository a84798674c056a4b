#include "commands/vault/deletion/deletion_commands.hpp"

#include "shell/dispatcher/command_registry.hpp"

namespace brelto::commands::vault {

void register_deletion_commands(shell::CommandRegistry& /*registry*/) {}

}  // namespace brelto::commands::vault
