/*
 * Serves the four conflict commands. Each one resolves the vault through git_command_vault before
 * any git call. They are registered as plain functions whose parameters take the listed arguments
 * in order. Only the mode is turned into text here; the file list, the resolution and the commit
 * reply come from the git layer unchanged.
 */
#include "commands/git/git_conflict_commands.hpp"

#include <string>
#include <utility>
#include <vector>

#include "commands/git/git_command_vault.hpp"
#include "dispatch/command_registry.hpp"
#include "git/git_conflicts.hpp"

namespace brelto::commands {

namespace {

// A registered vault in any state answers one of the three modes: one that
// git cannot place, or a git that cannot run, is in none.
Result<std::string> get_conflict_mode_command(const std::string& vault_path) {
  auto vault = git_command_vault(vault_path);
  if (!vault) return fail(std::move(vault).error());
  return std::string(git::conflict_mode_text(git::detect_conflict_mode(*vault)));
}

Result<std::vector<std::string>> get_conflict_files_command(const std::string& vault_path) {
  auto vault = git_command_vault(vault_path);
  if (!vault) return fail(std::move(vault).error());
  return git::list_unmerged_files(*vault);
}

Status git_resolve_conflict_command(const std::string& vault_path, const std::string& file, const std::string& strategy) {
  auto vault = git_command_vault(vault_path);
  if (!vault) return fail(std::move(vault).error());
  // File and strategy are passed on unchecked; the git layer decides what it accepts.
  return git::resolve_conflict_file(*vault, file, strategy);
}

Result<std::string> git_commit_conflict_resolution_command(const std::string& vault_path) {
  auto vault = git_command_vault(vault_path);
  if (!vault) return fail(std::move(vault).error());
  return git::commit_conflict_resolution(*vault);
}

}  // namespace

void register_git_conflict_commands(dispatch::CommandRegistry& registry) {
  registry.add("get_conflict_mode", {"vaultPath"}, get_conflict_mode_command);
  registry.add("get_conflict_files", {"vaultPath"}, get_conflict_files_command);
  // The argument names map in order onto the vault, the file and the strategy parameters.
  registry.add("git_resolve_conflict", {"vaultPath", "file", "strategy"}, git_resolve_conflict_command);
  registry.add("git_commit_conflict_resolution", {"vaultPath"}, git_commit_conflict_resolution_command);
}

}  // namespace brelto::commands
