#pragma once
// The page's commands that start and stop following the shown vault on
// disk.

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

// `start_vault_watcher`, `stop_vault_watcher`.
void register_vault_watcher_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
