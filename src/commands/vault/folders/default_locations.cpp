#include "commands/vault/folders/default_locations.hpp"

#include "commands/vault/boundary/default_vault_path.hpp"
#include "paths/path_forms.hpp"

namespace brelto::commands::vault {

Result<std::string> get_default_vault_path() {
  auto path = default_vault_path();
  if (!path) return fail(std::move(path).error());
  return brelto::vault::path_to_text(*path);
}

Result<std::string> get_default_clone_parent() {
  auto path = default_vault_path();
  if (!path) return fail(std::move(path).error());
  const std::filesystem::path parent = path->parent_path();
  if (parent.empty() || parent == *path) return fail(std::string(kNoDocumentsDirectory));
  return brelto::vault::path_to_text(parent);
}

}  // namespace brelto::commands::vault
