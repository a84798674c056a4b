/*
 * Registers the two plain-text clipboard commands. Each call looks up the system's clipboard
 * programs anew and uses the read one or the write one.
 */
#include "commands/clipboard/clipboard_commands.hpp"

#include <string>

#include "dispatch/command_registry.hpp"
#include "platform/clipboard.hpp"

namespace brelto::commands {

void register_clipboard_commands(dispatch::CommandRegistry& registry) {
  registry.add("read_text_from_clipboard", {}, []() -> Result<std::string> {
    return platform::read_clipboard_text(platform::system_clipboard_programs().read);
  });
  registry.add("copy_text_to_clipboard", {"text"}, [](std::string text) -> Status {
    return platform::write_clipboard_text(platform::system_clipboard_programs().write, text);
  });
}

}  // namespace brelto::commands
