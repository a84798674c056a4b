#pragma once
// Syncing from the page: git_remote_status (branch, upstream and the
// commits on either side, after an optional fetch), git_pull and git_push
// (with the upstream of the vault's branch).

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

void register_git_remote_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
