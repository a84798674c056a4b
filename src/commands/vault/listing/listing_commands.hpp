#pragma once
// The page's vault listings: `list_vault`, `list_vault_tree`,
// `read_vault_snapshot`, `list_vault_files` and `list_vault_folders`. Each
// takes the vault folder as "path", after `normalize_user_path`; a folder
// that is not a registered vault is refused before anything is walked,
// read from the cache or written (`resolve_listed_vault`).

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

void register_listing_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
