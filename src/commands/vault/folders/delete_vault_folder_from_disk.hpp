#pragma once
// Deleting the folder of a registered vault, with everything in it, for
// good. The vault's entry stays in the vault list.

#include <string_view>

#include "base/result.hpp"

namespace brelto::commands {

// Refuses, before anything is deleted: a vault the list does not name
// ("Vault is not registered — refusing to delete the folder"), a file-system
// root, the home folder and any folder that holds it. A registered folder
// that is already gone is no error.
Status delete_vault_folder_from_disk(std::string_view vault_path);

}  // namespace brelto::commands
