/*
 * Connects a vault's repository to a remote. A failed vault check fails the command, while a
 * refused URL still produces a successful reply.
 */
#include "commands/git/git_connect_commands.hpp"

#include <utility>

#include "commands/git/git_command_vault.hpp"
#include "dispatch/command_registry.hpp"
#include "git/git_remote_url.hpp"
#include "json/record.hpp"

namespace brelto::commands {

Result<git::GitRemoteConnectResult> git_add_remote(const GitAddRemoteRequest& request) {
  auto vault = git_command_vault(request.vault_path);
  if (!vault) return fail(std::move(vault).error());
  auto url = git::validate_repository_url(request.remote_url);
  // The error is returned as a connect result of kind Error rather than through fail, so the page
  // shows it like any other connect outcome.
  if (!url) return git::new_remote_connect_result(git::RemoteConnectKind::Error, std::move(url).error());
  return git::connect_git_remote(*vault, *url);
}

void register_git_connect_commands(dispatch::CommandRegistry& registry) {
  // The whole request arrives as one object, read through its Record mapping.
  registry.add("git_add_remote", {"request"}, [](GitAddRemoteRequest request) { return git_add_remote(request); });
}

}  // namespace brelto::commands
