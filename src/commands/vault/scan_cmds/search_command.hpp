#pragma once
// The page command `search_vault`: keyword search of a registered vault
// ("Vault path must match the active vault" for any other folder).

namespace brelto::shell {
class CommandRegistry;
}

namespace brelto::commands::vault {

void register_search_commands(shell::CommandRegistry& registry);

}  // namespace brelto::commands::vault
