/*
 * Sets or clears a folder's icon entry in a registered vault, first checking that the folder's key
 * path and the icon file both resolve inside the vault.
 */
#include "commands/vault/folders/set_folder_icon.hpp"

#include "commands/vault/folders/folder_containment.hpp"
#include "commands/vault/folders/vault_relative_folder.hpp"
#include "vault/folder_icons/folder_icon_entries.hpp"
#include "vault_boundary/boundary.hpp"

namespace brelto::commands {

namespace {

constexpr std::string_view kIconOutsideRoot = "Folder path must stay inside the vault root";

}  // namespace

Status set_folder_icon(const std::string& vault_path, const std::string& folder_path,
                       const std::optional<std::string>& icon) {
  if (auto clean = vault_boundary::refuse_nul_paths({vault_path, folder_path}); !clean) return fail(std::move(clean).error());
  // The key is used only for the containment check below. The entry is written with folder_path as
  // sent.
  auto key = brelto::vault::folder_icon_key(folder_path);
  if (!key) return fail(std::move(key).error());
  // Only a vault the user registered gets a file written into it.
  auto vault = vault_boundary::resolve_registered_vault(vault_path);
  if (!vault) return fail(std::move(vault).error());
  // canonical_inside_vault accepts a missing target, so the folder need not exist to pass this
  // check.
  if (auto inside = canonical_inside_vault(vault->root, join_folder(vault->root, *key), kIconOutsideRoot); !inside) {
    return fail(std::move(inside).error());
  }
  // The folder and the icon file give different refusals: kIconOutsideRoot for the folder, the
  // boundary's kOutsideVault for the file.
  if (!folder_icons_file_inside_vault(vault->root)) return fail(std::string(vault_boundary::kOutsideVault));
  return brelto::vault::set_folder_icon_entry(vault->root, folder_path, icon);
}

}  // namespace brelto::commands
