/*
 * Registers init_git_repo, which puts a vault folder under git once git_command_vault has accepted
 * it.
 */
#include "commands/git/git_init_command.hpp"

#include <string>

#include "commands/git/git_command_vault.hpp"
#include "dispatch/command_registry.hpp"
#include "git/git_init.hpp"

namespace brelto::commands {
namespace {

Status init_git_repo(const std::string& vault_path) {
  auto vault = git_command_vault(vault_path);
  if (!vault) return fail(std::move(vault.error()));
  return git::init_vault_repository(*vault);
}

}  // namespace

void register_git_init_command(dispatch::CommandRegistry& registry) {
  registry.add("init_git_repo", {"vaultPath"}, [](std::string vault_path) { return init_git_repo(vault_path); });
}

}  // namespace brelto::commands
