#pragma once
// The vault a git page command works in. Every git command that takes a
// `vaultPath` works only in a registered vault: its git would otherwise run
// wherever the page points it (and with that repository's configuration).

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace brelto::commands {

// `vault_path` through `normalize_user_path`. An existing folder (links
// followed) must be the active vault or one the vault list knows, compared
// on canonical paths ("Vault path must match the active vault"; the vault
// list's own errors and "Path must not contain a NUL character" as they
// are). A path that names no folder comes back normalised, so the command
// answers it with its own text (most often "invalid_vault" from the
// workspace lookup). The path keeps the page's spelling, as the workspace's
// vault root does.
Result<std::filesystem::path> git_command_vault(std::string_view vault_path);

}  // namespace brelto::commands
