#pragma once
// The page's commands for settings.json: get_settings and save_settings.

#include "dispatch/command_registry.hpp"

namespace brelto::commands {

void register_settings_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
