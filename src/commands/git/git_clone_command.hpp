#pragma once
// clone_git_repo: the page clones a repository into a local folder as a
// new vault and gets the folder's canonical path (the vault list is left
// as it is).

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

void register_git_clone_command(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
