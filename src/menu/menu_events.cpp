/*
 * Maps menu ids to the command ids sent to the page, and switches menu items on and off by state
 * group. The set of ids the manifest's items emit is built once for the built-in manifest and
 * cached. `menu_event_payload` refuses any id outside that set, then walks the manifest to find
 * the item that emits the id. `emit_menu_event` sends the resulting payload to every web view. For
 * state changes, `apply_menu_state` asks the manifest for each group's item ids and finds each id
 * in the menu tree, depth first.
 */
#include "menu/menu_events.hpp"

#include "json/record.hpp"
#include "platform/host.hpp"

namespace brelto::menu {

namespace {

// Visits the items of every `menus` section in order, then `appMenu`. A visitor returning false
// ends the whole walk, `appMenu` included, so the first match wins.
template <class Visit>
void for_each_menu_item(const AppCommandManifest& manifest, Visit&& visit) {
  for (const auto& section : manifest.menus) {
    for (const auto& item : section.items) {
      if (!visit(item)) return;
    }
  }
  for (const auto& item : manifest.app_menu) {
    if (!visit(item)) return;
  }
}

}  // namespace

std::unordered_set<std::string> build_custom_menu_event_ids(const AppCommandManifest& manifest) {
  std::unordered_set<std::string> ids;
  for_each_menu_item(manifest, [&](const ManifestMenuItem& item) {
    // Items with no emitted id are left out. Two items emitting the same id add it only once.
    if (auto id = emitted_menu_id(manifest, item)) ids.insert(std::move(*id));
    return true;
  });
  return ids;
}

const std::unordered_set<std::string>& custom_menu_event_ids() {
  // Function-local static: built on the first call and shared afterwards, with initialisation
  // serialised by the language.
  static const std::unordered_set<std::string> ids = build_custom_menu_event_ids(app_command_manifest());
  return ids;
}

Result<std::string> menu_event_payload(const AppCommandManifest& manifest, const std::unordered_set<std::string>& known,
                                       std::string_view id) {
  // Refused from the set alone, without walking the manifest.
  if (known.find(std::string(id)) == known.end()) return fail("Unknown custom menu event: " + std::string(id));
  std::optional<std::string> payload;
  for_each_menu_item(manifest, [&](const ManifestMenuItem& item) {
    if (std::holds_alternative<SeparatorItem>(item)) return true;
    // An item that emits no id compares unequal here and is passed over.
    if (emitted_menu_id(manifest, item) != id) return true;
    if (const auto* event = std::get_if<MenuEventItem>(&item)) {
      payload = event->id;
      return false;
    }
    // A command item sends its command's id, also when it emits one of its own.
    const auto& command = std::get<CommandItem>(item);
    auto found = manifest.commands.find(command.command);
    // A command missing from `commands` does not end the walk. A later item emitting the same id
    // can still supply the payload.
    if (found == manifest.commands.end()) return true;
    payload = found->second.id;
    return false;
  });
  // Reached when every matching item named an unknown command.
  if (!payload) return fail("Missing emitted command for custom menu event: " + std::string(id));
  return std::move(*payload);
}

Status emit_menu_event(platform::AppHandle& app, std::string_view id) {
  auto payload = menu_event_payload(app_command_manifest(), custom_menu_event_ids(), id);
  if (!payload) return fail(std::move(payload).error());
  // The payload goes out as `json::write_compact` renders the command id, to every web view at
  // once.
  if (auto sent = app.emit_all(kMenuEvent, json::write_compact(*payload)); !sent) {
    return fail("Failed to emit menu-event " + *payload + ": " + sent.error());
  }
  return {};
}

std::shared_ptr<platform::MenuEntry> find_menu_item_by_id(const std::vector<std::shared_ptr<platform::MenuEntry>>& entries,
                                                          std::string_view id) {
  for (const auto& entry : entries) {
    // Null entries are skipped. Kinds other than plain item and submenu fall to `default` and
    // never match.
    if (!entry) continue;
    switch (entry->kind()) {
      case platform::MenuEntryKind::Item:
        if (entry->id() == id) return entry;
        break;
      case platform::MenuEntryKind::Submenu: {
        auto children = entry->entries();
        // A submenu that cannot be read ends the search of this list.
        if (!children) return nullptr;
        if (auto found = find_menu_item_by_id(*children, id)) return found;
        break;
      }
      default:
        break;
    }
  }
  return nullptr;
}

void set_menu_group_enabled(const std::shared_ptr<platform::MenuEntry>& menu, std::string_view group, bool enabled) {
  // The ids are looked up even when `menu` is null.
  const std::vector<std::string> ids = menu_state_group_item_ids(app_command_manifest(), group);
  if (!menu) return;
  auto entries = menu->entries();
  if (!entries) return;
  for (const auto& id : ids) {
    // Ids not present in the installed menu are skipped. A failed `set_enabled` is ignored.
    if (auto item = find_menu_item_by_id(*entries, id)) (void)item->set_enabled(enabled);
  }
}

void set_menu_group_enabled(platform::AppHandle& app, std::string_view group, bool enabled) {
  set_menu_group_enabled(platform::app_menu(app), group, enabled);
}

void apply_menu_state(const std::shared_ptr<platform::MenuEntry>& menu, const MenuStateUpdate& state) {
  // `noteDependent` is always set because its flag is a plain bool. For example, `{hasActiveNote:
  // true, hasConflicts: false}` enables `noteDependent`, disables `gitConflictDependent` and
  // leaves the other three groups untouched.
  set_menu_group_enabled(menu, "noteDependent", state.has_active_note);
  if (state.has_modified_files) set_menu_group_enabled(menu, "gitCommitDependent", *state.has_modified_files);
  if (state.has_conflicts) set_menu_group_enabled(menu, "gitConflictDependent", *state.has_conflicts);
  if (state.has_no_remote) set_menu_group_enabled(menu, "gitNoRemoteDependent", *state.has_no_remote);
  if (state.editor_find_enabled) set_menu_group_enabled(menu, "editorFindDependent", *state.editor_find_enabled);
}

}  // namespace brelto::menu
