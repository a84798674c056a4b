#pragma once
// Bodies of the page commands record_startup_milestone, get_startup_trace
// and get_startup_elapsed_ms.

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

void register_startup_trace_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
