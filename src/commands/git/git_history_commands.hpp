#pragma once
// A vault file's past for the page: get_file_history (its last commits)
// and the three diffs get_commit_diff, get_file_diff_at_commit and
// get_file_diff.

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

void register_git_history_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
