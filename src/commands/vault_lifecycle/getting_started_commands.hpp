#pragma once
// create_getting_started_vault and import_getting_started_archive: the
// page asks for the Getting Started vault, cloned from the template
// repository or unpacked from the template archive, and gets its path (the
// vault list is left to the page).

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

void register_getting_started_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
