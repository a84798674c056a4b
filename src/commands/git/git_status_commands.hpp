#pragma once
// The page commands on the changed notes of a vault's repository:
// get_modified_files and git_discard_file.

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

void register_git_status_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
