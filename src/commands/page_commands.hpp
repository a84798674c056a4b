#pragma once
// Every page command body of every area, added to one registry.

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

// Each area's `register_*_commands`; a subsystem adds its call here as it
// is built.
void register_page_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
