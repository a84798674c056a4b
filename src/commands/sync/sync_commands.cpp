/*
 * Binds the four sync page commands to their handlers, each reading its arguments under the listed
 * JSON keys. The configure, run and connection-test handlers first turn the page's folder into a
 * registered vault and return that lookup's error unchanged. Only after that do they call the sync
 * layer, with the vault's root rather than the raw page path. Reading the settings skips the
 * lookup and loads from the path as given.
 */
#include "commands/sync/sync_commands.hpp"

#include <string>
#include <utility>

#include "dispatch/command_registry.hpp"
#include "sync/sync_config.hpp"
#include "sync/sync_configure.hpp"
#include "sync/sync_run.hpp"
#include "vault_boundary/active_vault.hpp"

namespace brelto::commands {

namespace {

// The settings hold nothing secret, so any folder may be asked for them.
sync::SyncConfigDto sync_get_config_command(const std::string& vault_path) {
  return sync::load_sync_config(vault_path);
}

Result<sync::SyncStatusReply> sync_configure_command(const sync::SyncConfigureRequest& request) {
  auto vault = vault_boundary::resolve_registered_vault(request.vault_path);
  if (!vault) return fail(std::move(vault).error());
  return sync::configure_vault_sync(vault->root, request);
}

Result<sync::SyncRunReply> sync_now_command(const std::string& vault_path) {
  auto vault = vault_boundary::resolve_registered_vault(vault_path);
  if (!vault) return fail(std::move(vault).error());
  return sync::run_sync_now(vault->root);
}

// A stored secret is sent to the configured server: only for a vault the
// user registered.
Result<sync::SyncStatusReply> sync_test_connection_command(const std::string& vault_path) {
  auto vault = vault_boundary::resolve_registered_vault(vault_path);
  if (!vault) return fail(std::move(vault).error());
  return sync::test_sync_connection(vault->root);
}

}  // namespace

void register_sync_commands(dispatch::CommandRegistry& registry) {
  registry.add("sync_get_config", {"vaultPath"}, sync_get_config_command);
  registry.add("sync_configure", {"request"},
               [](sync::SyncConfigureRequest request) { return sync_configure_command(request); });
  registry.add("sync_now", {"vaultPath"}, sync_now_command);
  registry.add("sync_test_connection", {"vaultPath"}, sync_test_connection_command);
}

}  // namespace brelto::commands
