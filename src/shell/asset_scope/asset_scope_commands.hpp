#pragma once
// The page's command for having the active vault's files served through
// the asset scheme.

namespace brelto::shell {

class CommandRegistry;

// `sync_vault_asset_scope_for_window`.
void register_asset_scope_commands(CommandRegistry& registry);

}  // namespace brelto::shell
