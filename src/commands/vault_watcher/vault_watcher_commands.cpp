#include "commands/vault_watcher/vault_watcher_commands.hpp"

#include <string>

#include "dispatch/command_registry.hpp"
#include "platform/host.hpp"
#include "vault_boundary/active_vault.hpp"
#include "vault_boundary/path_rules.hpp"
#include "vault_watcher/vault_watcher.hpp"

namespace brelto::commands {

void register_vault_watcher_commands(dispatch::CommandRegistry& registry) {
  registry.add("start_vault_watcher", {"path"}, [](const dispatch::CallContext& call, std::string path) -> Status {
    // A path cut at a NUL would name another folder.
    if (path.find('\0') != std::string::npos) return fail(std::string(vault_boundary::kPathHasNul));
    if (auto checked = vault_watcher::check_watchable_folder(path); !checked) return checked;
    // A watcher starts the doctor's sweep, which repairs notes: only a vault
    // the app knows is followed.
    if (auto vault = vault_boundary::resolve_registered_vault(path); !vault) return fail(std::move(vault).error());
    return vault_watcher::watch_vault(call.app, call.app.state<vault_watcher::VaultWatcherState>(), call.window_label,
                                      path);
  });
  registry.add("stop_vault_watcher", {}, [](const dispatch::CallContext& call) -> Status {
    return vault_watcher::stop_watching_vault(call.app.state<vault_watcher::VaultWatcherState>(), call.window_label);
  });
}

}  // namespace brelto::commands
