#pragma once
// The page's command for having the active vault's files served through
// the asset scheme.

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

// `sync_vault_asset_scope_for_window`.
void register_asset_scope_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
