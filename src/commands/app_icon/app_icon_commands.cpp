/*
 * Registers the update_app_icon command, which takes a themeMode string and returns the status of
 * applying the app icon for it.
 */
#include "commands/app_icon/app_icon_commands.hpp"

#include <string>

#include "app_icon/app_icon.hpp"
#include "dispatch/command_registry.hpp"

namespace brelto::commands {

void register_app_icon_commands(dispatch::CommandRegistry& registry) {
  registry.add("update_app_icon", {"themeMode"}, [](const dispatch::CallContext& call, std::string theme_mode) -> Status {
    return app_icon::apply_app_icon(call.app, theme_mode);
  });
}

}  // namespace brelto::commands
