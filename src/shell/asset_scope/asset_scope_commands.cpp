/*
 * Registers the command that resolves the page's vault path to the active vault and widens the
 * asset scope to that vault's root.
 */
#include "shell/asset_scope/asset_scope_commands.hpp"

#include <optional>
#include <string>

#include "commands/vault/boundary/active_vault.hpp"
#include "shell/asset_scope/allow_vault_asset_scope.hpp"
#include "shell/dispatcher/command_registry.hpp"

namespace brelto::shell {

void register_asset_scope_commands(CommandRegistry& registry) {
  registry.add("sync_vault_asset_scope_for_window", {"vaultPath"},
               [](const CallContext& call, std::string vault_path) -> Status {
                 // The scope is widened to the resolved root, not to the path the page sent. A
                 // resolution failure is returned as is, and nothing is allowed.
                 auto vault = commands::vault::resolve_active_vault(std::optional<std::string>(std::move(vault_path)));
                 if (!vault) return fail(std::move(vault).error());
                 return allow_vault_asset_scope(call.app, vault->root.string());
               });
}

}  // namespace brelto::shell
