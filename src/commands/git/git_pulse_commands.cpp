/*
 * Serves a vault's recent activity to the page: its commit list, a file's web URL and the last
 * commit. Each command passes the vault through git_command_vault first and then returns the git
 * layer's result as it comes.
 */
#include "commands/git/git_pulse_commands.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/git/git_command_vault.hpp"
#include "dispatch/command_registry.hpp"
#include "git/git_last_commit.hpp"
#include "git/git_pulse.hpp"
#include "git/git_web_url.hpp"
#include "json/record.hpp"
#include "paths/path_forms.hpp"

namespace brelto::commands {
namespace {

// Limit and skip are optional and passed on as sent; when they are absent, vault_pulse picks its
// own defaults.
Result<std::vector<git::VaultPulseCommit>> get_vault_pulse(const std::string& vault_path,
                                                           std::optional<std::uint64_t> limit,
                                                           std::optional<std::uint64_t> skip) {
  auto vault = git_command_vault(vault_path);
  if (!vault) return fail(std::move(vault.error()));
  return git::vault_pulse(*vault, limit, skip);
}

Result<std::optional<std::string>> git_file_url(const std::string& vault_path, const std::string& path) {
  auto vault = git_command_vault(vault_path);
  if (!vault) return fail(std::move(vault.error()));
  // The file path is normalised first. An empty optional is a success, meaning the git layer gave
  // no web URL.
  return git::git_file_web_url(*vault, paths::normalize_user_path(path));
}

Result<std::optional<git::LastCommitInfo>> get_last_commit_info(const std::string& vault_path) {
  auto vault = git_command_vault(vault_path);
  if (!vault) return fail(std::move(vault.error()));
  // An empty optional is a success, not an error.
  return git::read_last_commit_info(*vault);
}

}  // namespace

void register_git_pulse_commands(dispatch::CommandRegistry& registry) {
  // As with other u64 arguments, a limit or skip that is not a non-negative integer is refused by
  // the dispatcher's argument check.
  registry.add("get_vault_pulse", {"vaultPath", "limit", "skip"},
               [](std::string vault_path, std::optional<std::uint64_t> limit, std::optional<std::uint64_t> skip) {
                 return get_vault_pulse(vault_path, limit, skip);
               });
  registry.add("git_file_url", {"vaultPath", "path"},
               [](std::string vault_path, std::string path) { return git_file_url(vault_path, path); });
  registry.add("get_last_commit_info", {"vaultPath"},
               [](std::string vault_path) { return get_last_commit_info(vault_path); });
}

}  // namespace brelto::commands
