#include "commands/vault/images/image_commands.hpp"

#include <optional>
#include <string>
#include <utility>

#include "asset_scope/allow_vault_asset_scope.hpp"
#include "attachments/image_store.hpp"
#include "dispatch/command_registry.hpp"
#include "vault_boundary/boundary.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::commands {

namespace {

// What follows a stored image: the watcher is to see the new file as the
// app's own, and the page is to be able to show it at once. A refused scope
// fails the call; the file stays where it is.
Result<std::string> announce_stored_image(const dispatch::CallContext& call, const vault_boundary::VaultRoot& vault,
                                          Result<std::string> stored) {
  if (!stored) return stored;
  vault_watcher::mark_self_write(vault.root / *stored);
  if (auto allowed = asset_scope::allow_vault_asset_scope(call.app, vault.root.string()); !allowed) {
    return fail(std::move(allowed).error());
  }
  return stored;
}

Result<std::string> save_image_command(const dispatch::CallContext& call, const std::string& vault_path,
                                       const std::string& filename, const std::string& data) {
  auto vault = vault_boundary::resolve_active_vault(std::optional<std::string>(vault_path));
  if (!vault) return fail(std::move(vault).error());
  return announce_stored_image(call, *vault, attachments::save_image_from_base64(vault->root, filename, data));
}

Result<std::string> copy_image_command(const dispatch::CallContext& call, const std::string& vault_path,
                                       const std::string& source_path) {
  // The source is used as sent, from anywhere; cut at a NUL it would name
  // another file.
  if (auto clean = vault_boundary::refuse_nul_paths({vault_path, source_path}); !clean) {
    return fail(std::move(clean).error());
  }
  auto vault = vault_boundary::resolve_active_vault(std::optional<std::string>(vault_path));
  if (!vault) return fail(std::move(vault).error());
  return announce_stored_image(call, *vault, attachments::copy_image_to_attachments(vault->root, source_path));
}

}  // namespace

void register_image_commands(dispatch::CommandRegistry& registry) {
  registry.add("save_image", {"vaultPath", "filename", "data"},
               [](const dispatch::CallContext& call, std::string vault_path, std::string filename, std::string data) {
                 return save_image_command(call, vault_path, filename, data);
               });
  registry.add("copy_image_to_vault", {"vaultPath", "sourcePath"},
               [](const dispatch::CallContext& call, std::string vault_path, std::string source_path) {
                 return copy_image_command(call, vault_path, source_path);
               });
}

}  // namespace brelto::commands
