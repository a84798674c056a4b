/*
 * Declares the function that adds the deletion commands to a registry.
 */
#pragma once

namespace brelto::shell {
class CommandRegistry;
}

namespace brelto::commands::vault {

void register_deletion_commands(shell::CommandRegistry& registry);

}  // namespace brelto::commands::vault
