/*
 * Resolves a possibly missing path to its canonical form and refuses it with one caller-chosen
 * text unless both the path and the folder holding its entry stay inside the vault's canonical
 * root.
 */
#include "commands/vault/folders/folder_containment.hpp"

#include <string>
#include <system_error>

#include "vault/folder_icons/folder_icons_file.hpp"
#include "vault_boundary/path_rules.hpp"

namespace brelto::commands {

namespace fs = std::filesystem;

Result<fs::path> canonical_inside_vault(const fs::path& vault, const fs::path& target, std::string_view refusal) {
  std::error_code error;
  const fs::path root = fs::canonical(vault, error);
  // A vault that cannot be canonicalised, for example a missing one, refuses every target.
  if (error) return fail(std::string(refusal));
  auto resolved = vault_boundary::canonicalize_allow_missing(target);
  if (!resolved || !path_inside(*resolved, root)) return fail(std::string(refusal));
  // A target without a parent path has no holding folder to check.
  if (target.has_parent_path()) {
    auto holder = vault_boundary::canonicalize_allow_missing(target.parent_path());
    if (!holder || !path_inside(*holder, root)) return fail(std::string(refusal));
  }
  return *resolved;
}

bool folder_icons_file_inside_vault(const fs::path& vault) {
  return canonical_inside_vault(vault, brelto::vault::folder_icons_path(vault), vault_boundary::kOutsideVault).has_value();
}

}  // namespace brelto::commands
