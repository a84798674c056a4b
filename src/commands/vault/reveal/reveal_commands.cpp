#include "commands/vault/reveal/reveal_commands.hpp"

#include "shell/dispatcher/command_registry.hpp"

namespace brelto::commands::vault {

void register_reveal_commands(shell::CommandRegistry& /*registry*/) {}

}  // namespace brelto::commands::vault
