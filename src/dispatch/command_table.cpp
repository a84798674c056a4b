/*
 * Holds the fixed list of page command names, each paired with the RunMode that decides where its
 * body runs, and answers exact lookups by name. The list stays in its grouped order for
 * command_table(). A second array of pointers into it, sorted by name during compilation, lets
 * find_command binary-search without any startup work or locking. invoke_handler calls
 * find_command first, so a name missing here is reported as unknown even if a body for it is
 * registered.
 */
#include "dispatch/command_table.hpp"

#include <algorithm>
#include <array>

namespace brelto::dispatch {

namespace {

// Entries are grouped by feature, not sorted, and only command_table() callers see this order.
// Each name should appear once: std::sort is not stable, so with two equal names it is unspecified
// which entry, and which mode, find_command returns.
constexpr CommandEntry kCommands[] = {
    // Settings and configuration
    {"get_settings", RunMode::Task},
    {"load_vault_list", RunMode::Task},
    {"save_settings", RunMode::Task},
    {"save_vault_list", RunMode::Task},
    {"update_app_icon", RunMode::Sync},
    // Application shell
    {"apply_log_settings", RunMode::Sync},
    {"get_log_status", RunMode::Sync},
    {"write_frontend_log", RunMode::Task},
    {"set_macos_dismissable_escape_surface_open", RunMode::Sync},
    {"trigger_menu_command", RunMode::Sync},
    {"update_menu_state", RunMode::Sync},
    {"set_tray_menu_labels", RunMode::Sync},
    {"exit_app", RunMode::Sync},
    {"get_app_version", RunMode::Sync},
    {"get_build_number", RunMode::Sync},
    {"get_host_platform", RunMode::Sync},
    {"get_process_memory_snapshot", RunMode::Sync},
    {"is_running_as_packaged_app", RunMode::Sync},
    {"is_running_in_flatpak", RunMode::Sync},
    {"perform_current_window_titlebar_double_click", RunMode::Sync},
    {"relaunch_app", RunMode::Sync},
    {"get_startup_elapsed_ms", RunMode::Sync},
    {"get_startup_trace", RunMode::Sync},
    {"record_startup_milestone", RunMode::Sync},
    {"take_markdown_launch", RunMode::Sync},
    {"check_for_app_update", RunMode::Task},
    {"download_app_update", RunMode::Task},
    {"download_app_update_package", RunMode::Task},
    {"install_downloaded_app_update", RunMode::Task},
    {"open_vault_in_new_window", RunMode::Sync},
    {"resolve_close_prompt", RunMode::Sync},
    {"update_current_window_min_size", RunMode::Sync},
    {"sync_vault_asset_scope_for_window", RunMode::Task},
    {"copy_text_to_clipboard", RunMode::BlockingTask},
    {"read_text_from_clipboard", RunMode::BlockingTask},
    // Vault cache, scanning and search
    {"fetch_cached_doc", RunMode::Task},
    {"store_cached_doc", RunMode::Task},
    {"reload_vault", RunMode::BlockingTask},
    {"search_vault", RunMode::BlockingTask},
    // Vault file and folder commands
    {"delete_vault_folder_from_disk", RunMode::Sync},
    {"get_default_clone_parent", RunMode::Sync},
    {"get_default_vault_path", RunMode::Sync},
    {"read_vault_file_text", RunMode::Sync},
    {"reload_vault_entry", RunMode::Sync},
    {"batch_archive_notes", RunMode::Task},
    {"batch_delete_notes", RunMode::Task},
    {"copy_image_to_vault", RunMode::Task},
    {"create_note_content", RunMode::Task},
    {"create_vault_folder", RunMode::Task},
    {"delete_frontmatter_property", RunMode::Task},
    {"delete_note", RunMode::Task},
    {"delete_vault_folder", RunMode::Task},
    {"get_note_content", RunMode::Task},
    {"read_note_for_open", RunMode::Task},
    {"rename_vault_folder", RunMode::Task},
    {"reveal_path_in_file_manager", RunMode::Task},
    {"save_image", RunMode::Task},
    {"set_folder_icon", RunMode::Task},
    {"sync_note_title", RunMode::Task},
    {"trash_plugin_note", RunMode::Task},
    {"update_frontmatter", RunMode::Task},
    {"validate_note_content", RunMode::Task},
    {"batch_delete_notes_async", RunMode::BlockingTask},
    {"download_remote_image_to_vault", RunMode::BlockingTask},
    {"list_vault", RunMode::BlockingTask},
    {"list_vault_files", RunMode::BlockingTask},
    {"list_vault_folders", RunMode::BlockingTask},
    {"list_vault_tree", RunMode::BlockingTask},
    {"read_vault_snapshot", RunMode::BlockingTask},
    {"save_note_content", RunMode::BlockingTask},
    // Renames, links and attachments
    {"auto_rename_untitled", RunMode::Sync},
    {"move_note_to_folder", RunMode::Sync},
    {"rename_attachment", RunMode::Sync},
    {"rename_note", RunMode::Sync},
    {"rename_note_filename", RunMode::Sync},
    {"update_wikilinks_for_renames", RunMode::Sync},
    {"delete_attachments", RunMode::Task},
    {"scan_orphan_attachments", RunMode::Task},
    {"detect_renames", RunMode::BlockingTask},
    // Vault lifecycle, seeding, migration and watching
    {"get_vault_ai_config", RunMode::Sync},
    {"get_vault_ai_guidance_status", RunMode::Sync},
    {"repair_vault", RunMode::Sync},
    {"restore_vault_ai_guidance", RunMode::Sync},
    {"set_vault_ai_agent_permission_mode", RunMode::Sync},
    {"check_vault_exists", RunMode::Task},
    {"create_app_vault", RunMode::Task},
    {"create_browse_folder", RunMode::Task},
    {"create_default_vault", RunMode::Task},
    {"create_empty_vault", RunMode::Task},
    {"get_app_vault_root", RunMode::Task},
    {"list_vault_browse_folders", RunMode::Task},
    {"migrate_type_to_tags", RunMode::Task},
    {"pick_vault_folder", RunMode::Task},
    {"start_vault_watcher", RunMode::Task},
    {"stop_vault_watcher", RunMode::Task},
    {"create_getting_started_vault", RunMode::BlockingTask},
    {"import_getting_started_archive", RunMode::BlockingTask},
    // Vault doctor
    {"doctor_audit_tail", RunMode::Task},
    {"note_health_snapshot", RunMode::Task},
    // Sync
    {"sync_get_config", RunMode::Task},
    {"sync_configure", RunMode::BlockingTask},
    {"sync_now", RunMode::BlockingTask},
    {"sync_test_connection", RunMode::BlockingTask},
    // Git
    {"get_commit_diff", RunMode::Task},
    {"get_conflict_files", RunMode::Task},
    {"get_conflict_mode", RunMode::Task},
    {"get_file_diff", RunMode::Task},
    {"get_file_diff_at_commit", RunMode::Task},
    {"get_last_commit_info", RunMode::Task},
    {"get_vault_pulse", RunMode::Task},
    {"git_author_identity", RunMode::Task},
    {"git_discard_file", RunMode::Task},
    {"git_resolve_conflict", RunMode::Task},
    {"git_workspace_info", RunMode::Task},
    {"init_git_repo", RunMode::Task},
    {"pick_git_executable", RunMode::Task},
    {"clone_git_repo", RunMode::BlockingTask},
    {"get_file_history", RunMode::BlockingTask},
    {"get_modified_files", RunMode::BlockingTask},
    {"git_add_remote", RunMode::BlockingTask},
    {"git_commit", RunMode::BlockingTask},
    {"git_commit_conflict_resolution", RunMode::BlockingTask},
    {"git_file_url", RunMode::BlockingTask},
    {"git_pull", RunMode::BlockingTask},
    {"git_push", RunMode::BlockingTask},
    {"git_remote_status", RunMode::BlockingTask},
    {"is_git_repo", RunMode::BlockingTask},
    // AI model providers
    {"delete_ai_model_provider_api_key", RunMode::Sync},
    {"get_agent_docs_path", RunMode::Sync},
    {"save_ai_model_provider_api_key", RunMode::Sync},
    {"test_ai_model_provider", RunMode::Sync},
    {"get_ai_workspace_sessions", RunMode::Task},
    {"save_ai_workspace_sessions", RunMode::Task},
    {"stream_ai_model", RunMode::BlockingTask},
    // Coding-agent runtime
    {"abort_ai_agent_stream", RunMode::Sync},
    {"check_claude_cli", RunMode::Sync},
    {"get_ai_agent_model_catalog", RunMode::BlockingTask},
    {"get_ai_agents_status", RunMode::BlockingTask},
    {"stream_ai_agent", RunMode::BlockingTask},
    {"stream_claude_chat", RunMode::BlockingTask},
    // MCP bridge
    {"sync_mcp_bridge_vault", RunMode::Task},
    {"check_mcp_status", RunMode::BlockingTask},
    {"get_mcp_config_snippet", RunMode::BlockingTask},
    {"get_opencode_mcp_config_snippet", RunMode::BlockingTask},
    {"register_mcp_tools", RunMode::BlockingTask},
    {"remove_mcp_tools", RunMode::BlockingTask},
    // Plugins
    {"discard_staged_plugin", RunMode::Task},
    {"fetch_plugin_registry", RunMode::Task},
    {"inspect_plugin_source", RunMode::Task},
    {"install_plugin", RunMode::Task},
    {"list_installed_plugins", RunMode::Task},
    {"pick_plugin_source", RunMode::Task},
    {"plugin_net_request", RunMode::Task},
    {"stage_plugin_update", RunMode::Task},
    {"uninstall_plugin", RunMode::Task},
    // Import and export
    {"external_document_matches", RunMode::Task},
    {"pick_import_file", RunMode::Task},
    {"pick_import_files", RunMode::Task},
    {"read_external_document", RunMode::Task},
    {"sync_external_document_asset_scope", RunMode::Task},
    {"export_note", RunMode::BlockingTask},
    {"import_document", RunMode::BlockingTask},
    {"pick_import_folder", RunMode::BlockingTask},
    {"save_external_document", RunMode::BlockingTask},
};

// std::size on a built-in array yields its element count as a compile-time constant, which sizes
// kSorted below.
constexpr std::size_t kCommandCount = std::size(kCommands);
// Pins the count, so adding or removing an entry breaks the build until this number is updated as
// well.
static_assert(kCommandCount == 164);

// The names sorted once, for binary search.
constexpr auto kSorted = [] {
  // Holds pointers rather than copies, so find_command hands out addresses inside kCommands, which
  // has static storage and outlives every caller.
  std::array<const CommandEntry*, kCommandCount> sorted{};
  // Slot i starts out pointing at entry i; the sort below only reorders the pointers, never the
  // entries themselves.
  for (std::size_t i = 0; i < kCommandCount; ++i) sorted[i] = &kCommands[i];
  // std::sort is constexpr since C++20, so the ordering happens at compile time. string_view's
  // operator< compares character by character, so "get_settings" comes before
  // "get_startup_elapsed_ms" ('e' < 't' at index 5), and "git_commit" comes before
  // "git_commit_conflict_resolution" because a prefix sorts first.
  std::sort(sorted.begin(), sorted.end(), [](const CommandEntry* a, const CommandEntry* b) { return a->name < b->name; });
  // The lambda is invoked immediately, and because kSorted is constexpr it runs during constant
  // evaluation; a non-constexpr step inside it would be a compile error rather than runtime work.
  return sorted;
}();

}  // namespace

// Converts the static array to a span of all 164 entries in grouped order, with no copy; the span
// stays valid for the life of the program.
std::span<const CommandEntry> command_table() { return kCommands; }

const CommandEntry* find_command(std::string_view name) {
  // Binary search over the sorted pointers, about eight comparisons for 164 names. The comparator
  // takes (entry, key) to match lower_bound's argument order. It must order by name with < exactly
  // as the sort did, or the search may miss names that are present.
  auto it = std::lower_bound(kSorted.begin(), kSorted.end(), name,
                             [](const CommandEntry* entry, std::string_view key) { return entry->name < key; });
  // lower_bound returns the first name not less than the key, even when the key is absent. For
  // "git_comm" it lands on "git_commit", and the inequality check turns that into null. Matching
  // is case-sensitive: "Get_settings" lands on the first entry (uppercase sorts before lowercase),
  // does not match, and returns null.
  if (it == kSorted.end() || (*it)->name != name) return nullptr;
  // Dereferences to a pointer into kCommands, so callers may keep it indefinitely.
  return *it;
}

}  // namespace brelto::dispatch
