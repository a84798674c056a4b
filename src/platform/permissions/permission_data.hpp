/*
 * Holds two constant vocabularies. kPermissionModules feeds build_permission_catalog and keys
 * modules by names that keep the "core:" prefix. kCommandRows feeds the command tables; it names
 * modules without that prefix and lists raw command names rather than permission identifiers.
 * Every span points into an inline constexpr array of static storage, so nothing here is owned or
 * freed, and every translation unit sees the same objects. The row lists mirror each module's
 * default set plus a few commands, and they are kept in step by hand: nothing in this file ties
 * the two together.
 */
#pragma once
// The permission tables as constant data: every module the page's framework
// calls into, its commands, its default set and the few permissions named
// otherwise; the command rows by window group; the opener's URL patterns.
// build_permission_authority() expands them once at start into the sorted
// maps the authority keeps.

#include <span>
#include <string_view>

namespace brelto::platform {

// A permission that does not follow the allow-/deny- naming rule.
struct IrregularPermission {
  // Used verbatim as the permission's key in the module's map. If it equals a name the
  // allow-/deny- rule generates, it replaces that generated entry.
  std::string_view identifier;
  // Each direction names at most one command, and the catalog adds an allowed or denied list only
  // when the text is non-empty.
  std::string_view allows;  // empty: none
  std::string_view denies;  // empty: none
  // "url" patterns of an allow scope; empty: no scope.
  std::span<const std::string_view> allowed_urls{};
};

// One catalog module. `name` becomes the catalog key exactly as written, including any "core:"
// prefix.
struct ModuleData {
  std::string_view name;
  // Each command gets "allow-" and "deny-" with '_' written as '-'.
  std::span<const std::string_view> commands;
  // Copied in order into the module's "default" set; nothing checks that the members exist.
  std::span<const std::string_view> default_set;
  // Defaults to an empty span, so modules written with three initializers have no irregular
  // permissions.
  std::span<const IrregularPermission> irregular{};
};

// Read together with kMainGroup and kFileGroup: the form says which window-label groups each
// command of a row is granted to, and how many grants it gets. BothGroups gives two, MainGroupOnly
// one and Doubled four.
enum class GrantForm {
  BothGroups,     // main group, then file group
  MainGroupOnly,  // main group
  Doubled,        // main, main, file, file
};

// `module` and each command are joined through command_key: "window" and "set_title" give
// "plugin:window|set_title". The commands are raw names, not permission identifiers.
struct CommandRowData {
  std::string_view module;  // as in the key: no "core:" prefix
  GrantForm form;
  std::span<const std::string_view> commands;
};

// The framework's name for itself in the page, and the command that reports
// its version.
inline constexpr std::string_view kFrameworkVersionCommand = "ui_host_version";
// The framework's own channel-data fetch: never tested against the tables.
inline constexpr std::string_view kChannelDataFetchCommand = "plugin:__ui_host__|fetch_channel_data";

// Window-label patterns for the main group, passed as the main_group argument when the command
// table is built.
inline constexpr std::string_view kMainGroup[] = {"main", "note-*"};
// The only pattern for the file group, passed as file_group.
inline constexpr std::string_view kFileGroup[] = {"file-*"};

namespace permission_data {

using sv = std::string_view;

// "core": the default sets of the nine core modules.
inline constexpr sv kCoreDefault[] = {
    "core:path:default",  "core:event:default",     "core:window:default",
    "core:webview:default", "core:app:default",     "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default",
};

// Includes kFrameworkVersionCommand, so the catalog generates "allow-ui-host-version"
// ("ui_host_version" with '_' written as '-'), which is the name kAppDefault lists.
inline constexpr sv kAppCommands[] = {
    "app_hide", "app_show", "bundle_type", "default_window_icon", "exit", "fetch_data_store_identifiers",
    "identifier", "name", "register_listener", "remove_data_store", "remove_listener", "set_app_theme",
    "set_dock_visibility", "supports_multiple_windows", kFrameworkVersionCommand, "version",
};
// Eight of the sixteen app commands; app_hide, exit, set_app_theme and the others are left out.
// kAppRows names exactly these eight commands.
inline constexpr sv kAppDefault[] = {
    "allow-version", "allow-name", "allow-ui-host-version", "allow-identifier", "allow-bundle-type",
    "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows",
};

// All four commands are in the default set, and the event row grants all four in the Doubled form.
inline constexpr sv kEventCommands[] = {"emit", "emit_to", "listen", "unlisten"};
inline constexpr sv kEventDefault[] = {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"};

// The default set covers all five commands, which is why the image row can reuse this list
// directly.
inline constexpr sv kImageCommands[] = {"from_bytes", "from_path", "new", "rgba", "size"};
inline constexpr sv kImageDefault[] = {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba",
                                       "allow-size"};

// The default set names all 22 of these, so the menu row reuses the whole list; the "nsapp"
// commands are granted like the others.
inline constexpr sv kMenuCommands[] = {
    "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
    "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
    "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
    "text",
};
inline constexpr sv kMenuDefault[] = {
    "allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove", "allow-remove-at",
    "allow-items", "allow-get", "allow-popup", "allow-create-default", "allow-set-as-app-menu",
    "allow-set-as-window-menu", "allow-text", "allow-set-text", "allow-is-enabled", "allow-set-enabled",
    "allow-set-accelerator", "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp",
    "allow-is-checked", "allow-set-checked", "allow-set-icon",
};

// All eight commands are in the default set, and the path row reuses this list as well.
inline constexpr sv kPathCommands[] = {"basename", "dirname", "extname", "is_absolute",
                                       "join", "normalize", "resolve", "resolve_directory"};
inline constexpr sv kPathDefault[] = {"allow-resolve-directory", "allow-resolve", "allow-normalize",
                                      "allow-join", "allow-dirname", "allow-extname", "allow-basename",
                                      "allow-is-absolute"};

// A single command, which appears both in the default set and in a row for both groups.
inline constexpr sv kResourcesCommands[] = {"close"};
inline constexpr sv kResourcesDefault[] = {"allow-close"};

// Twelve commands; all twelve are in the default set below and in the tray row.
inline constexpr sv kTrayCommands[] = {
    "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
    "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible",
};
inline constexpr sv kTrayDefault[] = {
    "allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
    "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
    "allow-set-icon-as-template", "allow-set-icon-with-as-template", "allow-set-show-menu-on-left-click",
};

// Eighteen commands, of which the default set allows only four. The rows add create_webview_window
// for both groups and set_webview_zoom for the main group.
inline constexpr sv kWebviewCommands[] = {
    "clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
    "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize", "set_webview_background_color",
    "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
    "webview_hide", "webview_position", "webview_show", "webview_size",
};
inline constexpr sv kWebviewDefault[] = {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                                         "allow-internal-toggle-devtools"};

// Each of these gets an allow- and a deny- permission, although the default set names only 28 of
// them and the window rows name 39.
inline constexpr sv kWindowCommands[] = {
    "activity_name", "available_monitors", "center", "close", "create", "current_monitor", "cursor_position",
    "destroy", "get_all_windows", "hide", "inner_position", "inner_size", "internal_toggle_maximize",
    "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
    "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
    "maximize", "minimize", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
    "request_user_attention", "scale_factor", "scene_identifier", "set_always_on_bottom", "set_always_on_top",
    "set_background_color", "set_badge_count", "set_badge_label", "set_closable", "set_content_protected",
    "set_cursor_grab", "set_cursor_icon", "set_cursor_position", "set_cursor_visible", "set_decorations",
    "set_effects", "set_enabled", "set_focus", "set_focusable", "set_fullscreen", "set_fullscreen_on_monitor",
    "set_icon", "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size",
    "set_minimizable", "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable", "set_shadow",
    "set_simple_fullscreen", "set_size", "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title",
    "set_title_bar_style", "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging",
    "theme", "title", "toggle_maximize", "unmaximize", "unminimize",
};
// All 28 of these also appear in kWindowBothRows.
inline constexpr sv kWindowDefault[] = {
    "allow-get-all-windows", "allow-scale-factor", "allow-inner-position", "allow-outer-position",
    "allow-inner-size", "allow-outer-size", "allow-is-fullscreen", "allow-is-minimized", "allow-is-maximized",
    "allow-is-focused", "allow-is-decorated", "allow-is-resizable", "allow-is-maximizable",
    "allow-is-minimizable", "allow-is-closable", "allow-is-visible", "allow-is-enabled", "allow-title",
    "allow-current-monitor", "allow-primary-monitor", "allow-monitor-from-point", "allow-available-monitors",
    "allow-cursor-position", "allow-theme", "allow-is-always-on-top", "allow-activity-name",
    "allow-scene-identifier", "allow-internal-toggle-maximize",
};

// Only get_current is in the default set and in the rows, and there only for the main group.
inline constexpr sv kDeepLinkCommands[] = {"get_current", "is_registered", "register", "unregister"};
inline constexpr sv kDeepLinkDefault[] = {"allow-get-current"};

// The page's question and confirmation dialogs are message dialogs.
inline constexpr sv kDialogCommands[] = {"message", "open", "save"};
inline constexpr sv kDialogDefault[] = {"allow-message", "allow-save", "allow-open"};
// "ask" and "confirm" are not commands of their own. allow-ask and allow-confirm allow message,
// and deny-ask and deny-confirm deny it, so each works as another name for allow-message or
// deny-message.
inline constexpr IrregularPermission kDialogIrregular[] = {
    {"allow-ask", "message", ""},
    {"allow-confirm", "message", ""},
    {"deny-ask", "", "message"},
    {"deny-confirm", "", "message"},
};

// Log has a default set but no row, so kCommandRows gives its command keys no grant.
inline constexpr sv kLogCommands[] = {"log"};
inline constexpr sv kLogDefault[] = {"allow-log"};

// Seventeen commands, all of them in the default set; like log, notification has no row.
inline constexpr sv kNotificationCommands[] = {
    "batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
    "is_permission_granted", "list_channels", "notify", "permission_state", "register_action_types",
    "register_listener", "remove_active", "remove_listener", "request_permission", "show",
};
inline constexpr sv kNotificationDefault[] = {
    "allow-is-permission-granted", "allow-request-permission", "allow-notify", "allow-register-action-types",
    "allow-register-listener", "allow-remove-listener", "allow-cancel", "allow-get-pending",
    "allow-remove-active", "allow-get-active", "allow-check-permissions", "allow-show", "allow-batch",
    "allow-list-channels", "allow-delete-channel", "allow-create-channel", "allow-permission-state",
};

// Mail, telephone and web links only, each with the system's default handler.
inline constexpr sv kOpenerDefaultUrls[] = {"mailto:*", "tel:*", "http://*", "https://*"};
// open_path gets its allow-/deny- pair, but neither the default set nor kOpenerRows names it.
inline constexpr sv kOpenerCommands[] = {"open_path", "open_url", "reveal_item_in_dir"};
// allow-default-urls exists only through the irregular entry below; no command produces it.
inline constexpr sv kOpenerDefault[] = {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"};
// Allows and denies no command. It only carries an allow scope of four maps, each {"url":
// pattern}, one per kOpenerDefaultUrls entry.
inline constexpr IrregularPermission kOpenerIrregular[] = {
    {"allow-default-urls", "", "", kOpenerDefaultUrls},
};

// Both commands are in the default set, and the process row grants them to the main group only.
// The "exit" here is a separate key from core:app's "exit".
inline constexpr sv kProcessCommands[] = {"exit", "restart"};
inline constexpr sv kProcessDefault[] = {"allow-exit", "allow-restart"};

// All four are in the default set, and the updater row limits them to the main group.
inline constexpr sv kUpdaterCommands[] = {"check", "download", "download_and_install", "install"};
inline constexpr sv kUpdaterDefault[] = {"allow-check", "allow-download", "allow-install",
                                         "allow-download-and-install"};

}  // namespace permission_data

// Seventeen modules. The catalog is a sorted map, so their order here does not matter, but a
// repeated name would replace the earlier module. "core" has no commands: its default set only
// names the nine core modules' default sets.
inline constexpr ModuleData kPermissionModules[] = {
    {"core", {}, permission_data::kCoreDefault},
    {"core:app", permission_data::kAppCommands, permission_data::kAppDefault},
    {"core:event", permission_data::kEventCommands, permission_data::kEventDefault},
    {"core:image", permission_data::kImageCommands, permission_data::kImageDefault},
    {"core:menu", permission_data::kMenuCommands, permission_data::kMenuDefault},
    {"core:path", permission_data::kPathCommands, permission_data::kPathDefault},
    {"core:resources", permission_data::kResourcesCommands, permission_data::kResourcesDefault},
    {"core:tray", permission_data::kTrayCommands, permission_data::kTrayDefault},
    {"core:webview", permission_data::kWebviewCommands, permission_data::kWebviewDefault},
    {"core:window", permission_data::kWindowCommands, permission_data::kWindowDefault},
    {"deep-link", permission_data::kDeepLinkCommands, permission_data::kDeepLinkDefault},
    {"dialog", permission_data::kDialogCommands, permission_data::kDialogDefault,
     permission_data::kDialogIrregular},
    {"log", permission_data::kLogCommands, permission_data::kLogDefault},
    {"notification", permission_data::kNotificationCommands, permission_data::kNotificationDefault},
    {"opener", permission_data::kOpenerCommands, permission_data::kOpenerDefault,
     permission_data::kOpenerIrregular},
    {"process", permission_data::kProcessCommands, permission_data::kProcessDefault},
    {"updater", permission_data::kUpdaterCommands, permission_data::kUpdaterDefault},
};

namespace permission_data {

// Rows: what each module's default set allows, plus the few commands the
// app needs beyond it. Log, notification and the opener's open_path have
// none.
inline constexpr sv kAppRows[] = {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
                                  "supports_multiple_windows", kFrameworkVersionCommand, "version"};
// Granted to the main group alone, per its row.
inline constexpr sv kDeepLinkRows[] = {"get_current"};
// Omits open_path, matching the opener default set.
inline constexpr sv kOpenerRows[] = {"open_url", "reveal_item_in_dir"};
// The default set's four commands plus create_webview_window.
inline constexpr sv kWebviewBothRows[] = {"create_webview_window", "get_all_webviews", "internal_toggle_devtools",
                                          "webview_position", "webview_size"};
// Granted to the main group alone.
inline constexpr sv kWebviewMainRows[] = {"set_webview_zoom"};
// The 28 default-set commands plus nine more: close, create, destroy, minimize, set_focus,
// set_title, start_dragging, toggle_maximize and unminimize.
inline constexpr sv kWindowBothRows[] = {
    "activity_name", "available_monitors", "close", "create", "current_monitor", "cursor_position", "destroy",
    "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top",
    "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable",
    "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible", "minimize",
    "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor",
    "scene_identifier", "set_focus", "set_title", "start_dragging", "theme", "title", "toggle_maximize",
    "unminimize",
};
// Granted to the main group alone, and kept out of kWindowBothRows so that each window command
// comes from one row only.
inline constexpr sv kWindowMainRows[] = {"show", "start_resize_dragging"};

}  // namespace permission_data

// Sixteen rows. Webview and window each have two, and their two command lists do not overlap.
// Dialog, process and updater reuse their whole command lists, but for the main group only; log
// and notification have no row.
inline constexpr CommandRowData kCommandRows[] = {
    {"app", GrantForm::BothGroups, permission_data::kAppRows},
    {"deep-link", GrantForm::MainGroupOnly, permission_data::kDeepLinkRows},
    {"dialog", GrantForm::MainGroupOnly, permission_data::kDialogCommands},
    {"event", GrantForm::Doubled, permission_data::kEventCommands},
    {"image", GrantForm::BothGroups, permission_data::kImageCommands},
    {"menu", GrantForm::BothGroups, permission_data::kMenuCommands},
    {"opener", GrantForm::BothGroups, permission_data::kOpenerRows},
    {"path", GrantForm::BothGroups, permission_data::kPathCommands},
    {"process", GrantForm::MainGroupOnly, permission_data::kProcessCommands},
    {"resources", GrantForm::BothGroups, permission_data::kResourcesCommands},
    {"tray", GrantForm::BothGroups, permission_data::kTrayCommands},
    {"updater", GrantForm::MainGroupOnly, permission_data::kUpdaterCommands},
    {"webview", GrantForm::BothGroups, permission_data::kWebviewBothRows},
    {"webview", GrantForm::MainGroupOnly, permission_data::kWebviewMainRows},
    {"window", GrantForm::BothGroups, permission_data::kWindowBothRows},
    {"window", GrantForm::MainGroupOnly, permission_data::kWindowMainRows},
};

}  // namespace brelto::platform
