/*
 * Registers get_modified_files and git_discard_file. Both bodies resolve the vault path with
 * git_command_vault first and return its error as the reply. Git is only asked about a path that
 * resolved to a vault.
 */
#include "commands/git/git_status_commands.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/git/git_command_vault.hpp"
#include "dispatch/command_registry.hpp"
#include "git/git_discard.hpp"
#include "git/git_status.hpp"

namespace brelto::commands {

namespace {

Result<std::vector<git::ModifiedFile>> get_modified_files_command(const std::string& vault_path,
                                                          const std::optional<bool>& include_stats) {
  auto vault = git_command_vault(vault_path);
  if (!vault) return fail(std::move(vault).error());
  // A missing or null includeStats counts as false, so the list comes without stats unless the
  // page asks for them.
  return git::list_modified_files(*vault, include_stats.value_or(false));
}

// The relative path is checked by the discard itself, against the vault's
// folder, before git is asked anything about it.
Status git_discard_file_command(const std::string& vault_path, const std::string& relative_path) {
  auto vault = git_command_vault(vault_path);
  if (!vault) return fail(std::move(vault).error());
  return git::discard_file_changes(*vault, relative_path);
}

}  // namespace

void register_git_status_commands(dispatch::CommandRegistry& registry) {
  registry.add("get_modified_files", {"vaultPath", "includeStats"}, get_modified_files_command);
  // The second key fills relative_path, which reaches the discard exactly as the page sent it.
  registry.add("git_discard_file", {"vaultPath", "relativePath"}, git_discard_file_command);
}

}  // namespace brelto::commands
