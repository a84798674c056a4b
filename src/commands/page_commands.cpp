/*
 * Gathers every area's registration function into one call, so a single registry ends up holding
 * all the page commands. Each register_* call adds only its own area's command names and bodies.
 * This function adds nothing itself; it only calls them one after another, and the order of the
 * calls is the order in which the names reach the registry.
 */
#include "commands/page_commands.hpp"

#include "commands/app_icon/app_icon_commands.hpp"
#include "commands/app_updater/app_update_commands.hpp"
#include "commands/asset_scope/asset_scope_commands.hpp"
#include "commands/clipboard/clipboard_commands.hpp"
#include "commands/doc_cache/doc_cache_commands.hpp"
#include "commands/doctor/doctor_commands.hpp"
#include "commands/git/git_clone_command.hpp"
#include "commands/git/git_commit_commands.hpp"
#include "commands/git/git_connect_commands.hpp"
#include "commands/git/git_conflict_commands.hpp"
#include "commands/git/git_history_commands.hpp"
#include "commands/git/git_remote_commands.hpp"
#include "commands/git/git_init_command.hpp"
#include "commands/git/git_pulse_commands.hpp"
#include "commands/git/git_status_commands.hpp"
#include "commands/git/git_executable_command.hpp"
#include "commands/git/git_workspace_commands.hpp"
#include "commands/logging/log_commands.hpp"
#include "commands/plugins/plugin_commands.hpp"
#include "commands/plugins/plugin_registry_commands.hpp"
#include "commands/menu/menu_commands.hpp"
#include "commands/runtime/startup_trace_commands.hpp"
#include "commands/system/app_info_commands.hpp"
#include "commands/tray/tray_commands.hpp"
#include "commands/settings/settings_commands.hpp"
#include "commands/sync/sync_commands.hpp"
#include "commands/vault/attachments/attachment_commands.hpp"
#include "commands/vault/attachments/rename_attachment_command.hpp"
#include "commands/vault/deletion/deletion_commands.hpp"
#include "commands/vault/folders/folder_commands.hpp"
#include "commands/vault/frontmatter/frontmatter_commands.hpp"
#include "commands/vault/images/image_commands.hpp"
#include "commands/vault/images/remote_image_command.hpp"
#include "commands/vault/listing/listing_commands.hpp"
#include "commands/vault/note_io/note_io_commands.hpp"
#include "commands/vault/rename_cmds/rename_commands.hpp"
#include "commands/vault/reveal/reveal_commands.hpp"
#include "commands/vault/scan_cmds/scan_commands.hpp"
#include "commands/vault/scan_cmds/search_command.hpp"
#include "commands/vault_lifecycle/getting_started_commands.hpp"
#include "commands/vault_lifecycle/vault_creation_commands.hpp"
#include "commands/vault_lifecycle/vault_seeding_commands.hpp"
#include "commands/vault_list/vault_list_commands.hpp"
#include "commands/vault_watcher/vault_watcher_commands.hpp"
#include "commands/window/window_commands.hpp"
#include "dispatch/command_registry.hpp"

namespace brelto::commands {

// Fills the registry in place and returns nothing, with no check between calls. Everything the
// dispatcher can answer is whatever these calls added.
void register_page_commands(dispatch::CommandRegistry& registry) {
  register_app_icon_commands(registry);
  register_asset_scope_commands(registry);
  register_clipboard_commands(registry);
  register_window_commands(registry);
  register_app_update_commands(registry);
  // register_log_commands is declared in log_commands.hpp beside the bodies it adds, but it is
  // defined in a separate registration file.
  register_log_commands(registry);
  register_settings_commands(registry);
  register_vault_list_commands(registry);
  register_vault_creation_commands(registry);
  register_getting_started_commands(registry);
  register_doctor_commands(registry);
  // The git areas come next as eleven consecutive calls, from workspace info through executable,
  // commit, connect, clone, history, init, pulse, status and conflict to remote sync. Each call is
  // declared in its own header under commands/git.
  register_git_workspace_commands(registry);
  register_git_executable_command(registry);
  register_git_commit_commands(registry);
  register_git_connect_commands(registry);
  register_git_clone_command(registry);
  register_git_history_commands(registry);
  register_git_init_command(registry);
  register_git_pulse_commands(registry);
  register_git_status_commands(registry);
  register_git_conflict_commands(registry);
  register_git_remote_commands(registry);
  // Scanning and searching are separate areas: register_search_commands comes from
  // search_command.hpp, not from the scan header.
  register_scan_commands(registry);
  register_plugin_commands(registry);
  // This one call adds four commands, fetch_plugin_registry, stage_plugin_update,
  // discard_staged_plugin and plugin_net_request, through the inline helper in
  // plugin_registry_commands.hpp.
  register_plugin_registry_commands(registry);
  register_search_commands(registry);
  register_doc_cache_commands(registry);
  // From here to the renames, the calls add the vault-content areas: note reading and writing,
  // frontmatter, listing, folders, deletion, attachments, reveal, images and renames.
  register_note_io_commands(registry);
  register_frontmatter_commands(registry);
  register_listing_commands(registry);
  register_folder_commands(registry);
  register_deletion_commands(registry);
  register_attachment_commands(registry);
  register_reveal_commands(registry);
  register_remote_image_command(registry);
  register_image_commands(registry);
  register_rename_attachment_command(registry);
  register_rename_commands(registry);
  register_vault_seeding_commands(registry);
  register_vault_watcher_commands(registry);
  // The menu bodies use the call's app handle rather than page arguments alone.
  register_menu_commands(registry);
  register_tray_commands(registry);
  register_app_info_commands(registry);
  register_startup_trace_commands(registry);
  // The sync area is the last call, so its names are the last ones added.
  register_sync_commands(registry);
}

}  // namespace brelto::commands
