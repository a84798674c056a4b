#pragma once
// The page command `search_vault`: keyword search of a registered vault
// ("Vault path must match the active vault" for any other folder).

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

void register_search_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
