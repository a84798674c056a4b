#pragma once
// Bodies of the page commands set_tray_menu_labels and resolve_close_prompt
// (the page's answer to "close-to-tray-ask").

#include <string>

#include "base/result.hpp"

namespace brelto::platform {
class AppHandle;
}

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

// "tray" stores close_to_tray true and hides window `main`; "quit" stores
// false and exits. The choice is stored before it is carried out, and
// carried out only once it is stored.
Status resolve_close_prompt(platform::AppHandle& app, const std::string& choice);

void register_tray_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
