#include "commands/vault/listing/listing_commands.hpp"

#include "shell/dispatcher/command_registry.hpp"

namespace brelto::commands::vault {

void register_listing_commands(shell::CommandRegistry& /*registry*/) {}

}  // namespace brelto::commands::vault
