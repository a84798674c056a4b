#pragma once
// The page commands of a merge or rebase stopped on conflicts:
// get_conflict_mode, get_conflict_files, git_resolve_conflict and
// git_commit_conflict_resolution.

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

void register_git_conflict_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
