/*
 * Creates a folder, with any missing folders above it, under an optional parent in the resolved
 * vault. NUL bytes, paths that leave the vault, bad names and taken names are all refused before
 * anything is written, and the change tracker is then told about the new path.
 */
#include "commands/vault/folders/create_vault_folder.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/core.h>

#include "commands/vault/folders/vault_relative_folder.hpp"
#include "paths/file_name.hpp"
#include "vault_boundary/boundary.hpp"
#include "vault_changes/vault_changes.hpp"

namespace brelto::commands {

namespace fs = std::filesystem;

Result<std::string> create_vault_folder(const std::string& vault_path, const std::string& folder_name,
                                        const std::optional<std::string>& parent_path) {
  if (auto clean = vault_boundary::refuse_nul_paths({vault_path, parent_path, folder_name}); !clean) {
    return fail(std::move(clean).error());
  }
  auto vault = vault_boundary::resolve_active_vault(vault_path);
  if (!vault) return fail(std::move(vault).error());

  // The page may send either separator in the parent it took from the tree.
  const std::string relative = parent_path && !parent_path->empty()
                                   ? (fs::path(slash_form(*parent_path)) / folder_name).string()
                                   : folder_name;
  // The boundary checks the whole joined path, parent included, so a parent that climbs out of the
  // vault is refused here.
  auto target = vault_boundary::join_relative_in_vault(*vault, relative);
  if (!target) return fail(std::move(target).error());
  // The name is validated only after the join, so an escaping path is reported before a bad name.
  if (auto valid = brelto::paths::validate_file_name(folder_name, "Invalid folder name"); !valid) {
    return fail(std::move(valid).error());
  }

  std::error_code error;
  // Any existing entry, file or folder, is refused. A status error leaves the file type as none,
  // which counts as missing, so create_directories makes the final call.
  if (fs::exists(fs::status(*target, error))) return fail(fmt::format("Folder '{}' already exists", folder_name));
  fs::create_directories(*target, error);
  if (error) return fail(fmt::format("Failed to create folder: {}", error.message()));
  vault_changes::mark_vault_paths_changed(vault->root, std::vector<fs::path>{*target});
  // The reply is the name as sent, not the joined path.
  return folder_name;
}

}  // namespace brelto::commands
