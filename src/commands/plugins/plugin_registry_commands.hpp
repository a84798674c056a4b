#pragma once
// The page's commands for the plugin registry and plugins' network
// requests: fetch_plugin_registry, stage_plugin_update,
// discard_staged_plugin and plugin_net_request.

#include "dispatch/command_registry.hpp"

namespace brelto::commands {

void register_fetch_plugin_registry_command(dispatch::CommandRegistry& registry);
void register_stage_plugin_update_command(dispatch::CommandRegistry& registry);
void register_discard_staged_plugin_command(dispatch::CommandRegistry& registry);
void register_plugin_net_request_command(dispatch::CommandRegistry& registry);

inline void register_plugin_registry_commands(dispatch::CommandRegistry& registry) {
  register_fetch_plugin_registry_command(registry);
  register_stage_plugin_update_command(registry);
  register_discard_staged_plugin_command(registry);
  register_plugin_net_request_command(registry);
}

}  // namespace brelto::commands
