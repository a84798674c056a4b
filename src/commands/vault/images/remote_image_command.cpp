/*
 * Registers the page command that downloads an image into the vault's attachments, then marks the
 * new file as the app's own write and opens the window's asset scope to the vault.
 */
#include "commands/vault/images/remote_image_command.hpp"

#include <optional>
#include <string>

#include "asset_scope/allow_vault_asset_scope.hpp"
#include "attachments/remote_image.hpp"
#include "dispatch/command_registry.hpp"
#include "vault_boundary/active_vault.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::commands {

namespace {

Result<std::string> download_remote_image_to_vault(const dispatch::CallContext& call, std::string vault_path,
                                                   const std::string& url) {
  // The page's path is always passed on as given, never as an empty optional.
  auto vault = vault_boundary::resolve_active_vault(std::optional<std::string>(std::move(vault_path)));
  if (!vault) return fail(std::move(vault).error());
  auto stored = attachments::import_remote_image(vault->root, url);
  // A failed download returns its own error and leaves nothing marked.
  if (!stored) return stored;
  // The watcher reports the new file as the app's own; the page may show
  // it at once.
  vault_watcher::mark_self_write(vault->root / *stored);
  // A refused scope fails the call even though the file is already stored and marked as a
  // self-write.
  if (auto allowed = asset_scope::allow_vault_asset_scope(call.app, vault->root.string()); !allowed) {
    return fail(std::move(allowed).error());
  }
  return stored;
}

}  // namespace

void register_remote_image_command(dispatch::CommandRegistry& registry) {
  registry.add("download_remote_image_to_vault", {"vaultPath", "url"},
               [](const dispatch::CallContext& call, std::string vault_path, std::string url) {
                 return download_remote_image_to_vault(call, std::move(vault_path), url);
               });
}

}  // namespace brelto::commands
