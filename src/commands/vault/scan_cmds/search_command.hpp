#pragma once
// The page command `search_vault`: keyword search of a vault folder.

namespace brelto::shell {
class CommandRegistry;
}

namespace brelto::commands::vault {

void register_search_commands(shell::CommandRegistry& registry);

}  // namespace brelto::commands::vault
