#pragma once
// Bodies of the page commands trigger_menu_command and update_menu_state.

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

void register_menu_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
