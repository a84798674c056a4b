/*
 * Declares the hook that adds the note read and save commands to a registry.
 */
#pragma once

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

void register_note_io_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
