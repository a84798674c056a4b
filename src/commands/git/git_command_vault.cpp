/*
 * Sends every vault-taking git command's path check to the vault list's lookup, unchanged.
 */
#include "commands/git/git_command_vault.hpp"

#include "vault_boundary/active_vault.hpp"

namespace brelto::commands {

Result<std::filesystem::path> git_command_vault(std::string_view vault_path) {
  return vault_boundary::resolve_listed_vault(vault_path);
}

}  // namespace brelto::commands
