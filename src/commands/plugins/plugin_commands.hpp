#pragma once
// The page's commands for installed plugins: pick_plugin_source,
// inspect_plugin_source, install_plugin, list_installed_plugins and
// uninstall_plugin.

#include "dispatch/command_registry.hpp"

namespace brelto::commands {

void register_plugin_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
