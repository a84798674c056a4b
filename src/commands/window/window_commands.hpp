#pragma once
// The window commands: the minimum size of the calling window, and another
// vault opened in a process of its own (`--brelto-vault-instance`).

#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

// The command line of a process started for one vault: the program, the
// vault folder and, when `color` names a workspace colour, that colour.
std::vector<std::string> vault_window_command_line(const std::string& program, const std::string& vault_folder,
                                                   const std::optional<std::string>& color);

void register_window_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
