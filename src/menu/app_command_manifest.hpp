#pragma once
// The app command manifest built into the executable: the user commands with
// their ids and shortcuts, the menus, the application menu and the groups of
// menu items that are switched on and off together. It is parsed once, on
// first use, and never changes; no native menu bar is built from it.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace brelto::menu {

extern const std::string_view kAppCommandManifestText;

struct ManifestShortcut {
  std::string accelerator;
};

struct ManifestCommand {
  std::string id;
  std::optional<ManifestShortcut> shortcut;
};

// A label per platform, with the text used where none is given.
struct PlatformLabels {
  std::optional<std::string> on_macos;
  std::optional<std::string> on_windows;
  std::optional<std::string> on_linux;
  std::string fallback;  // `default`
};

using PlatformLabel = std::variant<std::string, PlatformLabels>;

// An item's accelerator keeps three states apart: not given, null, a text.
struct ItemAccelerator {
  bool given = false;
  std::optional<std::string> text;
};

struct SeparatorItem {};

struct CommandItem {
  std::string command;
  std::optional<std::string> id;
  PlatformLabel label;
  ItemAccelerator accelerator;
  std::optional<bool> enabled;
};

struct MenuEventItem {
  std::string id;
  PlatformLabel label;
  ItemAccelerator accelerator;
  std::optional<bool> enabled;
};

using ManifestMenuItem = std::variant<SeparatorItem, CommandItem, MenuEventItem>;

struct ManifestMenuSection {
  std::string label;
  std::vector<ManifestMenuItem> items;
};

struct CommandReference {
  std::string command;
};
struct IdReference {
  std::string id;
};
using MenuStateGroupReference = std::variant<CommandReference, IdReference>;

struct AppCommandManifest {
  std::map<std::string, ManifestCommand> commands;
  std::vector<ManifestMenuSection> menus;
  std::vector<ManifestMenuItem> app_menu;
  std::map<std::string, std::vector<MenuStateGroupReference>> menu_state_groups;
};

// Reads a manifest text; the built-in one is read by app_command_manifest().
Result<AppCommandManifest> parse_app_command_manifest(std::string_view text);

// The built-in manifest, parsed on the first call (thread-safe). A text that
// does not parse is a defect of the build: the process stops.
const AppCommandManifest& app_command_manifest();

// The id a menu item emits, or none.
std::optional<std::string> emitted_menu_id(const AppCommandManifest& manifest, const ManifestMenuItem& item);

// The menu item ids of a menu-state group, in member order; none for a
// group the manifest does not hold.
std::vector<std::string> menu_state_group_item_ids(const AppCommandManifest& manifest, std::string_view group);

}  // namespace brelto::menu
