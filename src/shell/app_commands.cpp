#include "shell/app_commands.hpp"

#include "commands/asset_scope/asset_scope_commands.hpp"
#include "commands/doc_cache/doc_cache_commands.hpp"
#include "commands/doctor/doctor_commands.hpp"
#include "commands/logging/log_commands.hpp"
#include "commands/settings/settings_commands.hpp"
#include "commands/vault/deletion/deletion_commands.hpp"
#include "commands/vault/folders/folder_commands.hpp"
#include "commands/vault/frontmatter/frontmatter_commands.hpp"
#include "commands/vault/listing/listing_commands.hpp"
#include "commands/vault/note_io/note_io_commands.hpp"
#include "commands/vault/reveal/reveal_commands.hpp"
#include "commands/vault/scan_cmds/scan_commands.hpp"
#include "commands/vault/scan_cmds/search_command.hpp"
#include "commands/vault_list/vault_list_commands.hpp"

namespace brelto::shell {

namespace {

// The commands whose whole body is the dispatcher's own.
void register_inline_commands(dispatch::CommandRegistry& registry) {
  // The page tells a macOS-only surface that it opened or closed; nothing
  // to do elsewhere, but the argument is still checked.
  registry.add("set_macos_dismissable_escape_surface_open", {"open"}, [](bool) {});
}

dispatch::CommandRegistry build_registry() {
  dispatch::CommandRegistry registry;
  register_inline_commands(registry);
  commands::register_asset_scope_commands(registry);
  commands::register_log_commands(registry);
  commands::register_settings_commands(registry);
  commands::register_vault_list_commands(registry);
  commands::register_doctor_commands(registry);
  commands::register_scan_commands(registry);
  commands::register_search_commands(registry);
  commands::register_doc_cache_commands(registry);
  commands::register_note_io_commands(registry);
  commands::register_frontmatter_commands(registry);
  commands::register_listing_commands(registry);
  commands::register_folder_commands(registry);
  commands::register_deletion_commands(registry);
  commands::register_reveal_commands(registry);
  // Each subsystem adds its `register_*_commands` call here as it is built.
  return registry;
}

}  // namespace

const dispatch::CommandRegistry& app_commands() {
  static const dispatch::CommandRegistry registry = build_registry();
  return registry;
}

}  // namespace brelto::shell
