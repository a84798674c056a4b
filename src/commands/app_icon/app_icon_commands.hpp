#pragma once
// The page's command that recolours the app icon for the theme it shows.

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

// `update_app_icon`.
void register_app_icon_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
