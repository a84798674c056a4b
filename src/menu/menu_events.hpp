#pragma once
// The native side of the menus: the ids the page may trigger, the
// "menu-event" sent to every web view, and menu items switched on and off
// by menu-state group.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/result.hpp"
#include "json/record_fields.hpp"
#include "menu/app_command_manifest.hpp"
#include "platform/menu.hpp"

namespace brelto::platform {
class AppHandle;
}

namespace brelto::menu {

inline constexpr std::string_view kMenuEvent = "menu-event";

// The ids the menu items of `menus` and `appMenu` emit, each once.
std::unordered_set<std::string> build_custom_menu_event_ids(const AppCommandManifest& manifest);
// The same for the built-in manifest, built on first use (thread-safe).
const std::unordered_set<std::string>& custom_menu_event_ids();

// The command id "menu-event" carries for `id`, or the refusal text.
Result<std::string> menu_event_payload(const AppCommandManifest& manifest,
                                       const std::unordered_set<std::string>& known, std::string_view id);

// Sends "menu-event" with the command of the item that emits `id`.
Status emit_menu_event(platform::AppHandle& app, std::string_view id);

// The first plain item with this id, depth first; submenus are searched,
// check, icon and predefined items never match.
std::shared_ptr<platform::MenuEntry> find_menu_item_by_id(const std::vector<std::shared_ptr<platform::MenuEntry>>& entries,
                                                          std::string_view id);

// Switches the items of a group in `menu` (the installed menu, or null).
void set_menu_group_enabled(const std::shared_ptr<platform::MenuEntry>& menu, std::string_view group, bool enabled);
void set_menu_group_enabled(platform::AppHandle& app, std::string_view group, bool enabled);

// The page's state flags; an optional flag left out (or null) leaves its
// group as it is.
struct MenuStateUpdate {
  bool has_active_note = false;
  std::optional<bool> has_modified_files;
  std::optional<bool> has_conflicts;
  std::optional<bool> has_no_remote;
  std::optional<bool> editor_find_enabled;
};

void apply_menu_state(const std::shared_ptr<platform::MenuEntry>& menu, const MenuStateUpdate& state);

}  // namespace brelto::menu

namespace brelto::json {
template <>
struct Record<menu::MenuStateUpdate> {
  static constexpr std::string_view name = "MenuStateUpdate";
  static constexpr auto fields = std::tuple{field("hasActiveNote", &menu::MenuStateUpdate::has_active_note),
                                            field("hasModifiedFiles", &menu::MenuStateUpdate::has_modified_files),
                                            field("hasConflicts", &menu::MenuStateUpdate::has_conflicts),
                                            field("hasNoRemote", &menu::MenuStateUpdate::has_no_remote),
                                            field("editorFindEnabled", &menu::MenuStateUpdate::editor_find_enabled)};
};
}  // namespace brelto::json
