#pragma once
// The page's commands for vaults.json: load_vault_list and save_vault_list.

#include "dispatch/command_registry.hpp"

namespace brelto::commands {

void register_vault_list_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
