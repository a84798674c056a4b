/*
 * Seeds a vault's .gitignore once, creating it only when no entry of that name exists.
 */
#include "vault_lifecycle/vault_gitignore.hpp"

#include <sys/stat.h>

#include <string>
#include <system_error>

#include "base/atomic_file.hpp"

namespace brelto::vault_lifecycle {

// Pins the seed's length, so any edit to the seed text must change this number too or the build
// stops.
static_assert(kVaultGitignoreSeed.size() == 189);

Result<bool> ensure_vault_gitignore(const std::filesystem::path& vault) {
  const std::filesystem::path target = vault / kVaultGitignoreName;
  struct stat info {};
  // Any lstat failure, not only absence, leads on to the create attempt.
  if (::lstat(target.c_str(), &info) == 0) return false;
  auto written = create_new_file(target, kVaultGitignoreSeed);
  if (written) return true;
  if (written.error().code == std::errc::file_exists) return false;  // appeared meanwhile: theirs stays
  return fail("Failed to write .gitignore: " + written.error().code.message());
}

}  // namespace brelto::vault_lifecycle
