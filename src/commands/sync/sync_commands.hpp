#pragma once
// The page's sync commands: sync_get_config (a vault's saved settings,
// never a secret), sync_configure (save or switch off), sync_now (one pass)
// and sync_test_connection. The three that write, or use a stored secret,
// work only in a registered vault.

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

void register_sync_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
