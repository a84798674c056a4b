#include "commands/vault/folders/folder_commands.hpp"

#include "shell/dispatcher/command_registry.hpp"

namespace brelto::commands::vault {

void register_folder_commands(shell::CommandRegistry& /*registry*/) {}

}  // namespace brelto::commands::vault
