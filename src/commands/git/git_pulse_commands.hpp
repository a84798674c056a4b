#pragma once
// The vault's recent history and its links on the hosting service:
// get_vault_pulse (recent commits and the notes they touched),
// git_file_url (a file's web address) and get_last_commit_info.

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

void register_git_pulse_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
