#include "shell/app_commands.hpp"

#include "commands/doc_cache_commands.hpp"
#include "commands/vault/deletion/deletion_commands.hpp"
#include "commands/vault/folders/folder_commands.hpp"
#include "commands/vault/frontmatter/frontmatter_commands.hpp"
#include "commands/vault/listing/listing_commands.hpp"
#include "commands/vault/note_io/note_io_commands.hpp"
#include "commands/vault/reveal/reveal_commands.hpp"
#include "commands/vault/scan_cmds/scan_commands.hpp"
#include "commands/vault/scan_cmds/search_command.hpp"
#include "settings/settings_commands.hpp"
#include "shell/asset_scope/asset_scope_commands.hpp"
#include "shell/logging/log_commands.hpp"
#include "vault_doctor/doctor_commands.hpp"
#include "vault_lifecycle/vault_list_commands.hpp"

namespace brelto::shell {

namespace {

// The commands whose whole body is the dispatcher's own.
void register_inline_commands(CommandRegistry& registry) {
  // The page tells a macOS-only surface that it opened or closed; nothing
  // to do elsewhere, but the argument is still checked.
  registry.add("set_macos_dismissable_escape_surface_open", {"open"}, [](bool) {});
}

CommandRegistry build_registry() {
  CommandRegistry registry;
  register_inline_commands(registry);
  register_asset_scope_commands(registry);
  logging::register_log_commands(registry);
  settings::register_settings_commands(registry);
  vault_lifecycle::register_vault_list_commands(registry);
  vault_doctor::register_doctor_commands(registry);
  commands::vault::register_scan_commands(registry);
  commands::vault::register_search_commands(registry);
  commands::register_doc_cache_commands(registry);
  commands::vault::register_note_io_commands(registry);
  commands::vault::register_frontmatter_commands(registry);
  commands::vault::register_listing_commands(registry);
  commands::vault::register_folder_commands(registry);
  commands::vault::register_deletion_commands(registry);
  commands::vault::register_reveal_commands(registry);
  // Each subsystem adds its `register_*_commands` call here as it is built.
  return registry;
}

}  // namespace

const CommandRegistry& app_commands() {
  static const CommandRegistry registry = build_registry();
  return registry;
}

}  // namespace brelto::shell
