/*
 * Both functions turn the boundary's default vault path into text for the page and pass its errors
 * through unchanged.
 */
#include "commands/vault/folders/default_locations.hpp"

#include "paths/path_forms.hpp"
#include "vault_boundary/default_vault_path.hpp"

namespace brelto::commands {

Result<std::string> get_default_vault_path() {
  auto path = vault_boundary::default_vault_path();
  if (!path) return fail(std::move(path).error());
  return brelto::paths::path_to_text(*path);
}

Result<std::string> get_default_clone_parent() {
  auto path = vault_boundary::default_vault_path();
  if (!path) return fail(std::move(path).error());
  const std::filesystem::path parent = path->parent_path();
  // A path with no parent, or one that is its own parent the way a root is, has nowhere to clone
  // into, so the boundary's no-Documents text is returned.
  if (parent.empty() || parent == *path) return fail(std::string(vault_boundary::kNoDocumentsDirectory));
  return brelto::paths::path_to_text(parent);
}

}  // namespace brelto::commands
