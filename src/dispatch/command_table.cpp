#include "dispatch/command_table.hpp"

#include <algorithm>
#include <array>

namespace brelto::dispatch {

namespace {

constexpr CommandSpec kCommands[] = {
    // Settings and configuration
    {"get_settings", RunMode::Task, 2},
    {"load_vault_list", RunMode::Task, 2},
    {"save_settings", RunMode::Task, 2},
    {"save_vault_list", RunMode::Task, 2},
    {"update_app_icon", RunMode::Sync, 2},
    // Application shell
    {"apply_log_settings", RunMode::Sync, 3},
    {"get_log_status", RunMode::Sync, 3},
    {"write_frontend_log", RunMode::Task, 3},
    {"set_macos_dismissable_escape_surface_open", RunMode::Sync, 3},
    {"trigger_menu_command", RunMode::Sync, 3},
    {"update_menu_state", RunMode::Sync, 3},
    {"set_tray_menu_labels", RunMode::Sync, 3},
    {"exit_app", RunMode::Sync, 3},
    {"get_app_version", RunMode::Sync, 3},
    {"get_build_number", RunMode::Sync, 3},
    {"get_host_platform", RunMode::Sync, 3},
    {"get_process_memory_snapshot", RunMode::Sync, 3},
    {"is_running_as_packaged_app", RunMode::Sync, 3},
    {"is_running_in_flatpak", RunMode::Sync, 3},
    {"perform_current_window_titlebar_double_click", RunMode::Sync, 3},
    {"relaunch_app", RunMode::Sync, 3},
    {"get_startup_elapsed_ms", RunMode::Sync, 3},
    {"get_startup_trace", RunMode::Sync, 3},
    {"record_startup_milestone", RunMode::Sync, 3},
    {"take_markdown_launch", RunMode::Sync, 3},
    {"check_for_app_update", RunMode::Task, 3},
    {"download_app_update", RunMode::Task, 3},
    {"download_app_update_package", RunMode::Task, 3},
    {"install_downloaded_app_update", RunMode::Task, 3},
    {"open_vault_in_new_window", RunMode::Sync, 3},
    {"resolve_close_prompt", RunMode::Sync, 3},
    {"update_current_window_min_size", RunMode::Sync, 3},
    {"sync_vault_asset_scope_for_window", RunMode::Task, 3},
    {"copy_text_to_clipboard", RunMode::BlockingTask, 3},
    {"read_text_from_clipboard", RunMode::BlockingTask, 3},
    // Vault cache, scanning and search
    {"fetch_cached_doc", RunMode::Task, 5},
    {"store_cached_doc", RunMode::Task, 5},
    {"reload_vault", RunMode::BlockingTask, 5},
    {"search_vault", RunMode::BlockingTask, 5},
    // Vault file and folder commands
    {"delete_vault_folder_from_disk", RunMode::Sync, 6},
    {"get_default_clone_parent", RunMode::Sync, 6},
    {"get_default_vault_path", RunMode::Sync, 6},
    {"read_vault_file_text", RunMode::Sync, 6},
    {"reload_vault_entry", RunMode::Sync, 6},
    {"batch_archive_notes", RunMode::Task, 6},
    {"batch_delete_notes", RunMode::Task, 6},
    {"copy_image_to_vault", RunMode::Task, 6},
    {"create_note_content", RunMode::Task, 6},
    {"create_vault_folder", RunMode::Task, 6},
    {"delete_frontmatter_property", RunMode::Task, 6},
    {"delete_note", RunMode::Task, 6},
    {"delete_vault_folder", RunMode::Task, 6},
    {"get_note_content", RunMode::Task, 6},
    {"read_note_for_open", RunMode::Task, 6},
    {"rename_vault_folder", RunMode::Task, 6},
    {"reveal_path_in_file_manager", RunMode::Task, 6},
    {"save_image", RunMode::Task, 6},
    {"set_folder_icon", RunMode::Task, 6},
    {"sync_note_title", RunMode::Task, 6},
    {"trash_plugin_note", RunMode::Task, 6},
    {"update_frontmatter", RunMode::Task, 6},
    {"validate_note_content", RunMode::Task, 6},
    {"batch_delete_notes_async", RunMode::BlockingTask, 6},
    {"download_remote_image_to_vault", RunMode::BlockingTask, 6},
    {"list_vault", RunMode::BlockingTask, 6},
    {"list_vault_files", RunMode::BlockingTask, 6},
    {"list_vault_folders", RunMode::BlockingTask, 6},
    {"list_vault_tree", RunMode::BlockingTask, 6},
    {"read_vault_snapshot", RunMode::BlockingTask, 6},
    {"save_note_content", RunMode::BlockingTask, 6},
    // Renames, links and attachments
    {"auto_rename_untitled", RunMode::Sync, 7},
    {"move_note_to_folder", RunMode::Sync, 7},
    {"rename_attachment", RunMode::Sync, 7},
    {"rename_note", RunMode::Sync, 7},
    {"rename_note_filename", RunMode::Sync, 7},
    {"update_wikilinks_for_renames", RunMode::Sync, 7},
    {"delete_attachments", RunMode::Task, 7},
    {"scan_orphan_attachments", RunMode::Task, 7},
    {"detect_renames", RunMode::BlockingTask, 7},
    // Vault lifecycle, seeding, migration and watching
    {"get_vault_ai_config", RunMode::Sync, 8},
    {"get_vault_ai_guidance_status", RunMode::Sync, 8},
    {"repair_vault", RunMode::Sync, 8},
    {"restore_vault_ai_guidance", RunMode::Sync, 8},
    {"set_vault_ai_agent_permission_mode", RunMode::Sync, 8},
    {"check_vault_exists", RunMode::Task, 8},
    {"create_app_vault", RunMode::Task, 8},
    {"create_browse_folder", RunMode::Task, 8},
    {"create_default_vault", RunMode::Task, 8},
    {"create_empty_vault", RunMode::Task, 8},
    {"get_app_vault_root", RunMode::Task, 8},
    {"list_vault_browse_folders", RunMode::Task, 8},
    {"migrate_type_to_tags", RunMode::Task, 8},
    {"pick_vault_folder", RunMode::Task, 8},
    {"start_vault_watcher", RunMode::Task, 8},
    {"stop_vault_watcher", RunMode::Task, 8},
    {"create_getting_started_vault", RunMode::BlockingTask, 8},
    {"import_getting_started_archive", RunMode::BlockingTask, 8},
    // Vault doctor
    {"doctor_audit_tail", RunMode::Task, 9},
    {"note_health_snapshot", RunMode::Task, 9},
    // Sync
    {"sync_get_config", RunMode::Task, 10},
    {"sync_configure", RunMode::BlockingTask, 10},
    {"sync_now", RunMode::BlockingTask, 10},
    {"sync_test_connection", RunMode::BlockingTask, 10},
    // Git
    {"get_commit_diff", RunMode::Task, 11},
    {"get_conflict_files", RunMode::Task, 11},
    {"get_conflict_mode", RunMode::Task, 11},
    {"get_file_diff", RunMode::Task, 11},
    {"get_file_diff_at_commit", RunMode::Task, 11},
    {"get_last_commit_info", RunMode::Task, 11},
    {"get_vault_pulse", RunMode::Task, 11},
    {"git_author_identity", RunMode::Task, 11},
    {"git_discard_file", RunMode::Task, 11},
    {"git_resolve_conflict", RunMode::Task, 11},
    {"git_workspace_info", RunMode::Task, 11},
    {"init_git_repo", RunMode::Task, 11},
    {"pick_git_executable", RunMode::Task, 11},
    {"clone_git_repo", RunMode::BlockingTask, 11},
    {"get_file_history", RunMode::BlockingTask, 11},
    {"get_modified_files", RunMode::BlockingTask, 11},
    {"git_add_remote", RunMode::BlockingTask, 11},
    {"git_commit", RunMode::BlockingTask, 11},
    {"git_commit_conflict_resolution", RunMode::BlockingTask, 11},
    {"git_file_url", RunMode::BlockingTask, 11},
    {"git_pull", RunMode::BlockingTask, 11},
    {"git_push", RunMode::BlockingTask, 11},
    {"git_remote_status", RunMode::BlockingTask, 11},
    {"is_git_repo", RunMode::BlockingTask, 11},
    // AI model providers
    {"delete_ai_model_provider_api_key", RunMode::Sync, 12},
    {"get_agent_docs_path", RunMode::Sync, 12},
    {"save_ai_model_provider_api_key", RunMode::Sync, 12},
    {"test_ai_model_provider", RunMode::Sync, 12},
    {"get_ai_workspace_sessions", RunMode::Task, 12},
    {"save_ai_workspace_sessions", RunMode::Task, 12},
    {"stream_ai_model", RunMode::BlockingTask, 12},
    // Coding-agent runtime
    {"abort_ai_agent_stream", RunMode::Sync, 13},
    {"check_claude_cli", RunMode::Sync, 13},
    {"get_ai_agent_model_catalog", RunMode::BlockingTask, 13},
    {"get_ai_agents_status", RunMode::BlockingTask, 13},
    {"stream_ai_agent", RunMode::BlockingTask, 13},
    {"stream_claude_chat", RunMode::BlockingTask, 13},
    // MCP bridge
    {"sync_mcp_bridge_vault", RunMode::Task, 15},
    {"check_mcp_status", RunMode::BlockingTask, 15},
    {"get_mcp_config_snippet", RunMode::BlockingTask, 15},
    {"get_opencode_mcp_config_snippet", RunMode::BlockingTask, 15},
    {"register_mcp_tools", RunMode::BlockingTask, 15},
    {"remove_mcp_tools", RunMode::BlockingTask, 15},
    // Plugins
    {"discard_staged_plugin", RunMode::Task, 16},
    {"fetch_plugin_registry", RunMode::Task, 16},
    {"inspect_plugin_source", RunMode::Task, 16},
    {"install_plugin", RunMode::Task, 16},
    {"list_installed_plugins", RunMode::Task, 16},
    {"pick_plugin_source", RunMode::Task, 16},
    {"plugin_net_request", RunMode::Task, 16},
    {"stage_plugin_update", RunMode::Task, 16},
    {"uninstall_plugin", RunMode::Task, 16},
    // Import and export
    {"external_document_matches", RunMode::Task, 17},
    {"pick_import_file", RunMode::Task, 17},
    {"pick_import_files", RunMode::Task, 17},
    {"read_external_document", RunMode::Task, 17},
    {"sync_external_document_asset_scope", RunMode::Task, 17},
    {"export_note", RunMode::BlockingTask, 17},
    {"import_document", RunMode::BlockingTask, 17},
    {"pick_import_folder", RunMode::BlockingTask, 17},
    {"save_external_document", RunMode::BlockingTask, 17},
};

constexpr std::size_t kCommandCount = std::size(kCommands);
static_assert(kCommandCount == 164);

// The names sorted once, for binary search.
constexpr auto kSorted = [] {
  std::array<const CommandSpec*, kCommandCount> sorted{};
  for (std::size_t i = 0; i < kCommandCount; ++i) sorted[i] = &kCommands[i];
  std::sort(sorted.begin(), sorted.end(), [](const CommandSpec* a, const CommandSpec* b) { return a->name < b->name; });
  return sorted;
}();

}  // namespace

std::span<const CommandSpec> command_table() { return kCommands; }

const CommandSpec* find_command(std::string_view name) {
  auto it = std::lower_bound(kSorted.begin(), kSorted.end(), name,
                             [](const CommandSpec* entry, std::string_view key) { return entry->name < key; });
  if (it == kSorted.end() || (*it)->name != name) return nullptr;
  return *it;
}

}  // namespace brelto::dispatch
