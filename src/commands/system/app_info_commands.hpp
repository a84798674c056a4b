#pragma once
// Bodies of the small commands through which the page learns about the
// running application and asks it to quit, restart or act like a title-bar
// double click.

#include "base/result.hpp"

namespace brelto::platform {
class Window;
}

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

inline constexpr const char* kMemorySnapshotUnavailable =
    "Process memory snapshots are only implemented on Unix platforms";

// Zoom toggles maximised, minimise minimises, nothing does nothing.
Status perform_titlebar_double_click(platform::Window& window);

void register_app_info_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
