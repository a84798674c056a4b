#pragma once
// Where the vault stands in git, for the page: git_workspace_info (the
// vault's repository root and its path inside it) and is_git_repo.

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

void register_git_workspace_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
