/*
 * Registers the command that lets the window's asset scheme serve a vault's files. The page's path
 * must resolve to the active vault, and the scope is granted on that vault's resolved root rather
 * than on the text sent.
 */
#include "commands/asset_scope/asset_scope_commands.hpp"

#include <optional>
#include <string>

#include "asset_scope/allow_vault_asset_scope.hpp"
#include "dispatch/command_registry.hpp"
#include "vault_boundary/active_vault.hpp"

namespace brelto::commands {

void register_asset_scope_commands(dispatch::CommandRegistry& registry) {
  registry.add("sync_vault_asset_scope_for_window", {"vaultPath"},
               [](const dispatch::CallContext& call, std::string vault_path) -> Status {
                 auto vault = vault_boundary::resolve_active_vault(std::optional<std::string>(std::move(vault_path)));
                 if (!vault) return fail(std::move(vault).error());
                 return asset_scope::allow_vault_asset_scope(call.app, vault->root.string());
               });
}

}  // namespace brelto::commands
