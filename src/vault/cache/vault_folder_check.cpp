/*
 * Checks the vault path with stat, so links are followed; a missing path, an unreadable one and a
 * non-folder all give the same failure.
 */
#include "vault/cache/vault_folder_check.hpp"

#include <sys/stat.h>

#include "paths/path_forms.hpp"

namespace brelto::vault::cache {

Status check_vault_folder(const std::filesystem::path& vault) {
  struct stat info {};
  if (::stat(vault.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return fail("Vault path does not exist or is not a directory: " + paths::path_to_text(vault));
  }
  return {};
}

}  // namespace brelto::vault::cache
