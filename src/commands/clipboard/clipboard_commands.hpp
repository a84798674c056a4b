#pragma once
// read_text_from_clipboard and copy_text_to_clipboard: the system
// clipboard's plain text, each request through its own clipboard program.

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

void register_clipboard_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
