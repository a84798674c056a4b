/*
 * Registers two commands that make the Getting Started vault and answer with its path. One clones
 * the template repository into the target that getting_started_target picks from the optional
 * `targetPath`. The other downloads the template archive into the app cache and unpacks it under
 * the app's vaults folder. Each helper stops at the first missing piece and passes that error on
 * unchanged.
 */
#include "commands/vault_lifecycle/getting_started_commands.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "app_config/config_roots.hpp"
#include "dispatch/command_registry.hpp"
#include "vault_boundary/i18n_error.hpp"
#include "vault_boundary/path_checks.hpp"
#include "vault_lifecycle/creation/vault_creation.hpp"
#include "vault_lifecycle/getting_started/getting_started.hpp"

namespace brelto::commands {
namespace {

Result<std::string> create_getting_started_vault(const std::optional<std::string>& target_path) {
  auto target = vault_boundary::getting_started_target(target_path);
  if (!target) return fail(std::move(target).error());
  return vault_lifecycle::create_getting_started_from_repo(std::filesystem::path(*target));
}

Result<std::string> import_getting_started_archive(const dispatch::CallContext& call) {
  // An unset archive URL fails before the vaults or cache folder is looked up.
  auto url = vault_lifecycle::getting_started_archive_url();
  if (!url) return fail(vault_boundary::i18n_error(vault_lifecycle::kArchiveUrlUnsetKey));
  auto vaults = app_config::app_vaults_dir();
  if (!vaults) return fail(vault_boundary::i18n_error(vault_lifecycle::kAppVaultRootUnavailableKey));
  const auto& cache = call.app.paths().app_cache;
  // A missing cache folder leaves the archive nowhere to download to, so it is reported with the
  // download-failed key.
  if (!cache) return fail(vault_boundary::i18n_error(vault_lifecycle::kArchiveDownloadFailedKey));
  return vault_lifecycle::import_template_archive(*url, *cache, *vaults);
}

}  // namespace

void register_getting_started_commands(dispatch::CommandRegistry& registry) {
  registry.add("create_getting_started_vault", {"targetPath"},
               [](std::optional<std::string> target_path) { return create_getting_started_vault(target_path); });
  registry.add("import_getting_started_archive", {},
               [](const dispatch::CallContext& call) { return import_getting_started_archive(call); });
}

}  // namespace brelto::commands
