#pragma once
// The page's vault listings: `list_vault`, `list_vault_tree`,
// `read_vault_snapshot`, `list_vault_files` and `list_vault_folders`. Each
// takes the vault folder as "path" and lists whatever folder it names after
// `normalize_user_path`: listings only read, so they make no active-vault
// or registration check.

namespace brelto::shell {
class CommandRegistry;
}

namespace brelto::commands::vault {

void register_listing_commands(shell::CommandRegistry& registry);

}  // namespace brelto::commands::vault
