#include "commands/menu/menu_commands.hpp"

#include "dispatch/command_registry.hpp"
#include "menu/menu_events.hpp"

namespace brelto::commands {

void register_menu_commands(dispatch::CommandRegistry& registry) {
  registry.add("trigger_menu_command", {"id"}, [](const dispatch::CallContext& call, std::string id) -> Status {
    return menu::emit_menu_event(call.app, id);
  });
  // Menu failures are silent: the reply is null once the state is read.
  registry.add("update_menu_state", {"state"}, [](const dispatch::CallContext& call, menu::MenuStateUpdate state) {
    menu::apply_menu_state(platform::app_menu(call.app), state);
  });
}

}  // namespace brelto::commands
