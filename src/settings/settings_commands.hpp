#pragma once
// The page's commands for settings.json: get_settings and save_settings.

#include "shell/dispatcher/command_registry.hpp"

namespace brelto::settings {

void register_settings_commands(shell::CommandRegistry& registry);

}  // namespace brelto::settings
