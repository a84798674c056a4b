#pragma once
// init_git_repo: the page puts a vault folder under version control.

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

void register_git_init_command(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
