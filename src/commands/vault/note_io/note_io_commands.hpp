#pragma once

namespace brelto::shell {
class CommandRegistry;
}

namespace brelto::commands::vault {

void register_note_io_commands(shell::CommandRegistry& registry);

}  // namespace brelto::commands::vault
