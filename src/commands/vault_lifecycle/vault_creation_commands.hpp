#pragma once
// The commands that create a vault folder: at a path the page names, by
// name under the app's own vaults folder, or at the default place; and
// where the app's vaults folder is. None of them registers the vault.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

// `target_path` with `~` expanded (not trimmed), created and seeded as a
// vault; its canonical path.
Result<std::string> create_empty_vault(std::string_view target_path);

// The app's vaults folder as text, not created.
Result<std::string> get_app_vault_root();

// The creation commands and those of the location browser
// (vault_browse_commands).
void register_vault_creation_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
