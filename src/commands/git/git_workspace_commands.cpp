#include "commands/git/git_workspace_commands.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

#include "commands/git/git_command_vault.hpp"
#include "dispatch/command_registry.hpp"
#include "git/git_vault_location.hpp"
#include "json/record.hpp"
#include "paths/path_forms.hpp"

namespace brelto::commands {

// The reply of git_workspace_info.
struct GitWorkspaceInfo {
  std::string vault_root;
  std::optional<std::string> git_root;
  std::optional<std::string> vault_pathspec;
  std::string git_root_relation;  // "vault", "parent" or "none"
  std::optional<std::string> resolution_failure;
};

}  // namespace brelto::commands

namespace brelto::json {
template <>
struct Record<commands::GitWorkspaceInfo> {
  using T = commands::GitWorkspaceInfo;
  static constexpr std::string_view name = "GitWorkspaceInfo";
  static constexpr auto fields =
      std::tuple{field("vaultRoot", &T::vault_root), field("gitRoot", &T::git_root),
                 field("vaultPathspec", &T::vault_pathspec), field("gitRootRelation", &T::git_root_relation),
                 field("resolutionFailure", &T::resolution_failure)};
};
}  // namespace brelto::json

namespace brelto::commands {
namespace {

GitWorkspaceInfo workspace_info_without_workspace(std::string vault_root, std::optional<std::string> failure) {
  return GitWorkspaceInfo{std::move(vault_root), std::nullopt, std::nullopt, "none", std::move(failure)};
}

// Neither command has an error reply of its own: a folder that is no
// registered vault (or a path that cannot be one) is reported like a path
// that names no folder, as "invalid_vault" and false.
GitWorkspaceInfo workspace_info_of(const std::string& vault_path) {
  auto vault = git_command_vault(vault_path);
  if (!vault) return workspace_info_without_workspace(paths::normalize_user_path(vault_path), std::string(git::kInvalidVault));
  const std::string vault_root = paths::path_to_text(*vault);
  auto workspace = git::resolve_git_vault_prefix(*vault);
  if (!workspace) return workspace_info_without_workspace(vault_root, std::move(workspace).error());
  if (!*workspace) return workspace_info_without_workspace(vault_root, std::nullopt);
  const git::GitVaultWorkspace& found = **workspace;
  return GitWorkspaceInfo{paths::path_to_text(found.vault), paths::path_to_text(found.top), found.prefix,
                          found.prefix.empty() ? "vault" : "parent", std::nullopt};
}

bool vault_is_git_repo(const std::string& vault_path) {
  // Failing work answers false rather than an error: the page only asks
  // yes or no.
  try {
    auto vault = git_command_vault(vault_path);
    return vault && git::is_inside_git_work_tree(*vault);
  } catch (...) {
    return false;
  }
}

}  // namespace

void register_git_workspace_commands(dispatch::CommandRegistry& registry) {
  registry.add("git_workspace_info", {"vaultPath"}, [](std::string vault_path) { return workspace_info_of(vault_path); });
  registry.add("is_git_repo", {"vaultPath"}, [](std::string vault_path) { return vault_is_git_repo(vault_path); });
}

}  // namespace brelto::commands
