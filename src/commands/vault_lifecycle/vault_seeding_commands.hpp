#pragma once
// The vault's guidance, repair, frontmatter migration and agent permission
// mode commands. The ones that write take only a registered vault; the two
// that only read answer for any folder.

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

void register_vault_seeding_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
