/*
 * Registers the page's three remote-sync commands. Each body first turns the page's vault path
 * into a vault with git_command_vault and returns that error unchanged when it fails. Otherwise it
 * passes the vault to the matching git routine for status, pull or push, and that routine's result
 * is the reply.
 */
#include "commands/git/git_remote_commands.hpp"

#include <optional>
#include <string>
#include <utility>

#include "commands/git/git_command_vault.hpp"
#include "dispatch/command_registry.hpp"
#include "git/git_pull.hpp"
#include "git/git_push.hpp"
#include "git/git_remote_status.hpp"

namespace brelto::commands {

namespace {

// A missing or null `fetch` means no fetch.
Result<git::GitRemoteStatus> git_remote_status_command(const std::string& vault_path,
                                                       const std::optional<bool>& fetch) {
  auto vault = git_command_vault(vault_path);
  // Moving out of the failed result takes its error without copying it, so git is never reached
  // for a path that is no vault.
  if (!vault) return fail(std::move(vault).error());
  return git::compute_remote_status(*vault, fetch.value_or(false));
}

Result<git::GitPullResult> git_pull_command(const std::string& vault_path) {
  auto vault = git_command_vault(vault_path);
  if (!vault) return fail(std::move(vault).error());
  return git::run_vault_pull(*vault);
}

Result<git::GitPushResult> git_push_command(const std::string& vault_path) {
  auto vault = git_command_vault(vault_path);
  if (!vault) return fail(std::move(vault).error());
  return git::run_vault_push(*vault);
}

}  // namespace

void register_git_remote_commands(dispatch::CommandRegistry& registry) {
  // The key lists follow the order of each body's parameters, so "vaultPath" fills the first
  // argument and "fetch" the second.
  registry.add("git_remote_status", {"vaultPath", "fetch"}, git_remote_status_command);
  registry.add("git_pull", {"vaultPath"}, git_pull_command);
  registry.add("git_push", {"vaultPath"}, git_push_command);
}

}  // namespace brelto::commands
