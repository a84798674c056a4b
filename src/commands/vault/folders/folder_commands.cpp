/*
 * Binds the page's folder commands to their services under wire argument names. Rename and delete
 * first check their texts, then resolve a registered vault, and only then act on disk. The other
 * commands pass their arguments straight to their own services, which do their own checks.
 */
#include "commands/vault/folders/folder_commands.hpp"

#include <optional>
#include <string>

#include "commands/vault/folders/create_vault_folder.hpp"
#include "commands/vault/folders/default_locations.hpp"
#include "commands/vault/folders/delete_vault_folder_from_disk.hpp"
#include "commands/vault/folders/folder_attachment_sweep.hpp"
#include "commands/vault/folders/folder_rename_reply_record.hpp"
#include "commands/vault/folders/rename_vault_folder.hpp"
#include "commands/vault/folders/set_folder_icon.hpp"
#include "commands/vault/folders/vault_relative_folder.hpp"
#include "dispatch/command_registry.hpp"
#include "vault_boundary/boundary.hpp"

namespace brelto::commands {

namespace {

// A NUL in any path is refused first; then the folder's own checks, so the
// page sees the same texts for a bad path whatever vault it names; then only a registered vault is
// changed, and the services keep every path inside it on canonical forms.
Result<FolderRenameReply> rename_folder_command(const std::string& vault_path, const std::string& folder_path,
                                                const std::string& new_name) {
  if (auto clean = vault_boundary::refuse_nul_paths({vault_path, folder_path, new_name}); !clean) return fail(std::move(clean).error());
  if (auto checked = check_folder_rename(folder_path, new_name); !checked) return fail(std::move(checked).error());
  auto vault = vault_boundary::resolve_registered_vault(vault_path);
  if (!vault) return fail(std::move(vault).error());
  // rename_vault_folder_on_disk runs check_folder_rename again itself. The reply holds the old and
  // new vault-relative paths in slash form.
  return rename_vault_folder_on_disk(vault->root, folder_path, new_name);
}

Result<std::string> delete_folder_command(const std::string& vault_path, const std::string& folder_path) {
  if (auto clean = vault_boundary::refuse_nul_paths({vault_path, folder_path}); !clean) return fail(std::move(clean).error());
  // As with rename, the path text is checked before any vault is resolved. A path made only of `.`
  // names would be the vault root, so it is refused.
  auto relative = vault_relative_folder(folder_path);
  if (!relative) return fail(std::move(relative).error());
  if (folder_components(*relative).empty()) return fail(std::string(kFolderPathIsRoot));
  auto vault = vault_boundary::resolve_registered_vault(vault_path);
  if (!vault) return fail(std::move(vault).error());
  // The sweep receives the folder path as the page sent it, not the trimmed form, and its removal
  // repeats the locate checks on disk.
  auto swept = delete_folder_with_attachment_sweep(vault->root.string(), folder_path);
  if (!swept) return fail(std::move(swept).error());
  // The reply is the folder path exactly as sent, not the slash form the removal returns.
  return folder_path;
}

}  // namespace

void register_folder_commands(dispatch::CommandRegistry& registry) {
  registry.add("create_vault_folder", {"vaultPath", "folderName", "parentPath"},
               [](std::string vault_path, std::string folder_name, std::optional<std::string> parent_path) {
                 return create_vault_folder(vault_path, folder_name, parent_path);
               });
  registry.add("rename_vault_folder", {"vaultPath", "folderPath", "newName"},
               [](std::string vault_path, std::string folder_path, std::string new_name) {
                 return rename_folder_command(vault_path, folder_path, new_name);
               });
  registry.add("delete_vault_folder", {"vaultPath", "folderPath"},
               [](std::string vault_path, std::string folder_path) {
                 return delete_folder_command(vault_path, folder_path);
               });
  registry.add("set_folder_icon", {"vaultPath", "folderPath", "icon"},
               [](std::string vault_path, std::string folder_path, std::optional<std::string> icon) {
                 return set_folder_icon(vault_path, folder_path, icon);
               });
  // Takes only the vault path: the folder deleted is the vault's own folder.
  registry.add("delete_vault_folder_from_disk", {"vaultPath"},
               [](std::string vault_path) { return delete_vault_folder_from_disk(vault_path); });
  // These two commands take no arguments and only report locations.
  registry.add("get_default_vault_path", {}, [] { return get_default_vault_path(); });
  registry.add("get_default_clone_parent", {}, [] { return get_default_clone_parent(); });
}

}  // namespace brelto::commands
