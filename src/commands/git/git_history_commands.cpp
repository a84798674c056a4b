/*
 * Serves a file's history and diffs to the page. Each command resolves the vault through
 * git_command_vault. Where a file is named, the page's path is normalised with normalize_user_path
 * before both go to the git layer. Commit hashes go on as sent. Replies and errors come back from
 * the git layer unchanged.
 */
#include "commands/git/git_history_commands.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include "commands/git/git_command_vault.hpp"
#include "dispatch/command_registry.hpp"
#include "git/git_diff.hpp"
#include "git/git_history.hpp"
#include "json/record.hpp"
#include "paths/path_forms.hpp"

namespace brelto::commands {
namespace {

// The file path is only normalised here; whether it lies inside the vault is left to the git
// layer.
std::filesystem::path normalized_file(const std::string& path) { return paths::normalize_user_path(path); }

Result<std::vector<git::FileHistoryEntry>> get_file_history(const std::string& vault_path, const std::string& path) {
  auto vault = git_command_vault(vault_path);
  if (!vault) return fail(std::move(vault.error()));
  // The vault check comes first, so an unlisted vault fails before the file path is even
  // normalised.
  return git::file_history(*vault, normalized_file(path));
}

// The hash goes to git as the page sent it, once it passed the hash check.
Result<std::string> get_commit_diff(const std::string& vault_path, const std::string& commit_hash) {
  auto vault = git_command_vault(vault_path);
  if (!vault) return fail(std::move(vault.error()));
  return git::commit_diff(*vault, commit_hash);
}

Result<std::string> get_file_diff_at_commit(const std::string& vault_path, const std::string& path,
                                            const std::string& commit_hash) {
  auto vault = git_command_vault(vault_path);
  if (!vault) return fail(std::move(vault.error()));
  // The file gets the same normalisation as in the history, and the hash goes on as sent.
  return git::file_diff_at_commit(*vault, normalized_file(path), commit_hash);
}

Result<std::string> get_file_diff(const std::string& vault_path, const std::string& path) {
  auto vault = git_command_vault(vault_path);
  if (!vault) return fail(std::move(vault.error()));
  // This compares the working copy, so it takes no hash.
  return git::working_tree_file_diff(*vault, normalized_file(path));
}

}  // namespace

// The argument names map by position onto each lambda's parameters.
void register_git_history_commands(dispatch::CommandRegistry& registry) {
  registry.add("get_file_history", {"vaultPath", "path"},
               [](std::string vault_path, std::string path) { return get_file_history(vault_path, path); });
  registry.add("get_commit_diff", {"vaultPath", "commitHash"}, [](std::string vault_path, std::string commit_hash) {
    return get_commit_diff(vault_path, commit_hash);
  });
  registry.add("get_file_diff_at_commit", {"vaultPath", "path", "commitHash"},
               [](std::string vault_path, std::string path, std::string commit_hash) {
                 return get_file_diff_at_commit(vault_path, path, commit_hash);
               });
  registry.add("get_file_diff", {"vaultPath", "path"},
               [](std::string vault_path, std::string path) { return get_file_diff(vault_path, path); });
}

}  // namespace brelto::commands
