#include "commands/vault/frontmatter/frontmatter_commands.hpp"

#include "shell/dispatcher/command_registry.hpp"

namespace brelto::commands::vault {

void register_frontmatter_commands(shell::CommandRegistry& /*registry*/) {}

}  // namespace brelto::commands::vault
