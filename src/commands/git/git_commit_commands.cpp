/*
 * Registers the two commit commands. Each first passes vaultPath through git_command_vault, so git
 * runs only in a listed or active vault, and then hands the resolved folder to the git layer and
 * returns its reply unchanged.
 */
#include "commands/git/git_commit_commands.hpp"

#include <string>

#include "commands/git/git_command_vault.hpp"
#include "dispatch/command_registry.hpp"
#include "git/git_author.hpp"
#include "git/git_commit.hpp"
#include "json/record.hpp"

namespace brelto::commands {
namespace {

Result<git::GitAuthorIdentity> git_author_identity(const std::string& vault_path) {
  auto vault = git_command_vault(vault_path);
  // Vault errors reach the page as they are, with no prefix.
  if (!vault) return fail(std::move(vault.error()));
  return git::resolve_git_author_identity(*vault);
}

// The message goes to git as the page sent it, neither trimmed nor checked.
Result<std::string> git_commit(const std::string& vault_path, const std::string& message) {
  auto vault = git_command_vault(vault_path);
  if (!vault) return fail(std::move(vault.error()));
  // The whole vault is committed; no file list is taken from the page.
  return git::git_commit_all(*vault, message);
}

}  // namespace

void register_git_commit_commands(dispatch::CommandRegistry& registry) {
  registry.add("git_author_identity", {"vaultPath"},
               [](std::string vault_path) { return git_author_identity(vault_path); });
  registry.add("git_commit", {"vaultPath", "message"},
               [](std::string vault_path, std::string message) { return git_commit(vault_path, message); });
}

}  // namespace brelto::commands
