/*
 * Registers the vault-creation commands and, through register_vault_browse_commands, the location
 * browser's commands as well. create_empty_vault refuses a path containing a NUL, expands it,
 * creates and seeds the folder, and answers with its canonical form. get_app_vault_root only
 * reports where the app's vaults folder is and creates nothing.
 */
#include "commands/vault_lifecycle/vault_creation_commands.hpp"

#include <utility>

#include "app_config/config_roots.hpp"
#include "commands/vault_lifecycle/vault_browse_commands.hpp"
#include "dispatch/command_registry.hpp"
#include "paths/path_forms.hpp"
#include "vault_boundary/i18n_error.hpp"
#include "vault_boundary/path_rules.hpp"
#include "vault_lifecycle/creation/vault_creation.hpp"

namespace brelto::commands {

Result<std::string> create_empty_vault(std::string_view target_path) {
  // The NUL check runs before normalising, because a path cut at a NUL would name another folder.
  if (auto clean = vault_boundary::refuse_nul_path(target_path); !clean) return fail(std::move(clean).error());
  const std::filesystem::path vault(paths::normalize_user_path(target_path));
  if (auto created = vault_lifecycle::create_vault_dir(vault); !created) return fail(std::move(created).error());
  // Canonicalised only after creation, so the folder exists when its canonical path is taken.
  return paths::canonicalize_path(vault);
}

Result<std::string> get_app_vault_root() {
  auto root = app_config::app_vaults_dir();
  // A vaults folder that cannot be found is reported by its i18n key, not by a path.
  if (!root) return fail(vault_boundary::i18n_error(vault_lifecycle::kAppVaultRootUnavailableKey));
  return paths::path_to_text(*root);
}

void register_vault_creation_commands(dispatch::CommandRegistry& registry) {
  registry.add("create_empty_vault", {"targetPath"},
               [](std::string target_path) { return create_empty_vault(target_path); });
  registry.add("create_app_vault", {"name"}, [](std::string name) {
    return vault_lifecycle::create_app_vault(name, app_config::app_vaults_dir());
  });
  registry.add("get_app_vault_root", {}, [] { return get_app_vault_root(); });
  registry.add("create_default_vault", {}, [] { return vault_lifecycle::create_default_vault(); });
  register_vault_browse_commands(registry);
}

}  // namespace brelto::commands
