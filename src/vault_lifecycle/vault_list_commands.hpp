#pragma once
// The page's commands for vaults.json: load_vault_list and save_vault_list.

#include "shell/dispatcher/command_registry.hpp"

namespace brelto::vault_lifecycle {

void register_vault_list_commands(shell::CommandRegistry& registry);

}  // namespace brelto::vault_lifecycle
