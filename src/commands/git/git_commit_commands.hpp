#pragma once
// Committing from the page: git_author_identity (the identity git will use
// for the vault's next commit) and git_commit (every change of the vault as
// one commit).

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

void register_git_commit_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
