/*
 * Teaches the JSON layer to read and write the app command manifest, then parses the built-in text
 * once. Plain records map keys to members. The three variant types need hand-written codecs. A
 * label or a group reference is buffered as a whole value and tried against each alternative in
 * turn. A menu item is first read into a flat record of every possible key, then checked against
 * its kind. The lookups at the end resolve a menu item or a state group to the ids the menus emit.
 */
#include "menu/app_command_manifest.hpp"

#include <cstdio>
#include <cstdlib>

#include "json/record.hpp"

namespace brelto::menu {

// The `kind` tag of a menu item; its JSON spellings are listed in Enum<ItemKind> below.
enum class ItemKind { Separator, Command, MenuEvent };

// Every key an item of any kind may carry; the kind decides which are
// required. Read as a record, so repeated keys are refused and unknown ones
// skipped at this level too.
struct RawMenuItem {
  std::optional<ItemKind> kind;
  std::optional<std::string> command;
  std::optional<std::string> id;
  std::optional<PlatformLabel> label;
  // Plain rather than optional, since ItemAccelerator itself records whether the key was read.
  ItemAccelerator accelerator;
  std::optional<bool> enabled;
};

}  // namespace brelto::menu

namespace brelto::json {

using namespace brelto::menu;

template <>
struct Enum<ItemKind> {
  static constexpr std::string_view name = "ManifestMenuItem";
  static constexpr std::array variants{std::pair{ItemKind::Separator, std::string_view{"separator"}},
                                       std::pair{ItemKind::Command, std::string_view{"command"}},
                                       std::pair{ItemKind::MenuEvent, std::string_view{"menu-event"}}};
};

template <>
struct Record<ManifestShortcut> {
  static constexpr std::string_view name = "ManifestShortcut";
  static constexpr auto fields = std::tuple{field("accelerator", &ManifestShortcut::accelerator)};
};

template <>
struct Record<ManifestCommand> {
  static constexpr std::string_view name = "ManifestCommand";
  // Only id and shortcut are mapped; `shortcut` is defaulted because several built-in commands,
  // such as appCheckForUpdates, have none.
  static constexpr auto fields =
      std::tuple{field("id", &ManifestCommand::id), field("shortcut", &ManifestCommand::shortcut).defaulted()};
};

template <>
struct Record<PlatformLabels> {
  static constexpr std::string_view name = "Platform";
  // Only `default` is not defaulted, so a label object must carry it while each platform entry may
  // be left out.
  static constexpr auto fields = std::tuple{
      field("macos", &PlatformLabels::on_macos).defaulted(), field("windows", &PlatformLabels::on_windows).defaulted(),
      field("linux", &PlatformLabels::on_linux).defaulted(), field("default", &PlatformLabels::fallback)};
};

template <>
struct Codec<PlatformLabel> {
  template <class Src>
  static bool read(Src& src, PlatformLabel& out) {
    // The value is buffered so it can be decoded twice: first as text, then as an object of
    // platform labels.
    Value buffered;
    if (!src.read_value(buffered)) return false;
    // The plain text is tried first.
    if (auto text = from_value<std::string>(buffered)) {
      out = std::move(*text);
      return true;
    }
    if (auto labels = from_value<PlatformLabels>(buffered)) {
      out = std::move(*labels);
      return true;
    }
    return src.fail_deferred("data did not match any variant of untagged enum PlatformLabel");
  }
  template <class Out>
  static void write(Out& out, const PlatformLabel& label) {
    // Written by active alternative: a text label becomes a JSON string, and a PlatformLabels
    // becomes an object.
    if (const auto* text = std::get_if<std::string>(&label)) {
      out.write_string(*text);
    } else {
      Codec<PlatformLabels>::write(out, std::get<PlatformLabels>(label));
    }
  }
};

template <>
struct Codec<ItemAccelerator> {
  template <class Src>
  static bool read(Src& src, ItemAccelerator& out) {
    // `given` is set before the inner read, so an explicit null leaves given true with no text;
    // that is how null is told apart from an absent key.
    out.given = true;
    return Codec<std::optional<std::string>>::read(src, out.text);
  }
  template <class Out>
  static void write(Out& out, const ItemAccelerator& value) {
    Codec<std::optional<std::string>>::write(out, value.text);
  }
};

template <>
struct Record<RawMenuItem> {
  static constexpr std::string_view name = "ManifestMenuItem";
  // Every key is defaulted, so an absent one is caught by the per-kind checks in
  // Codec<ManifestMenuItem>, which name the missing field.
  static constexpr auto fields = std::tuple{
      field("kind", &RawMenuItem::kind).defaulted(),       field("command", &RawMenuItem::command).defaulted(),
      field("id", &RawMenuItem::id).defaulted(),           field("label", &RawMenuItem::label).defaulted(),
      field("accelerator", &RawMenuItem::accelerator).defaulted(), field("enabled", &RawMenuItem::enabled).defaulted()};
};

template <>
struct Codec<ManifestMenuItem> {
  template <class Src>
  static bool read(Src& src, ManifestMenuItem& out) {
    RawMenuItem raw;
    // All keys are read first; which ones matter is decided only once `kind` is known.
    if (!Codec<RawMenuItem>::read(src, raw)) return false;
    auto missing = [&src](std::string_view key) {
      return src.fail_deferred("missing field `" + std::string(key) + "`");
    };
    if (!raw.kind) return missing("kind");
    switch (*raw.kind) {
      case ItemKind::Separator:
        // A separator drops any other keys it carried, such as a label.
        out = SeparatorItem{};
        return true;
      case ItemKind::Command:
        // For example {"kind":"command","label":"Save"} reads fine as a raw item but fails here
        // with missing field `command`.
        if (!raw.command) return missing("command");
        if (!raw.label) return missing("label");
        // The item's own id stays optional; emitted_menu_id falls back to the command's id when it
        // is unset.
        out = CommandItem{std::move(*raw.command), std::move(raw.id), std::move(*raw.label), std::move(raw.accelerator),
                          raw.enabled};
        return true;
      case ItemKind::MenuEvent:
        if (!raw.id) return missing("id");
        if (!raw.label) return missing("label");
        out = MenuEventItem{std::move(*raw.id), std::move(*raw.label), std::move(raw.accelerator), raw.enabled};
        return true;
    }
    // Reached only if kind holds a value outside the three enumerators.
    return missing("kind");
  }
  template <class Out>
  static void write(Out& out, const ManifestMenuItem& item) {
    // Writing reverses the read: the item is flattened into a RawMenuItem and written as that
    // record.
    RawMenuItem raw;
    if (std::holds_alternative<SeparatorItem>(item)) {
      raw.kind = ItemKind::Separator;
    } else if (const auto* command = std::get_if<CommandItem>(&item)) {
      raw = {ItemKind::Command, command->command, command->id, command->label, command->accelerator, command->enabled};
    } else {
      const auto& event = std::get<MenuEventItem>(item);
      // A menu event has no command, so that key is left empty.
      raw = {ItemKind::MenuEvent, std::nullopt, event.id, event.label, event.accelerator, event.enabled};
    }
    Codec<RawMenuItem>::write(out, raw);
  }
};

template <>
struct Record<ManifestMenuSection> {
  static constexpr std::string_view name = "ManifestMenuSection";
  static constexpr auto fields =
      std::tuple{field("label", &ManifestMenuSection::label), field("items", &ManifestMenuSection::items)};
};

template <>
struct Record<CommandReference> {
  static constexpr std::string_view name = "Command";
  static constexpr auto fields = std::tuple{field("command", &CommandReference::command)};
};

template <>
struct Record<IdReference> {
  static constexpr std::string_view name = "Id";
  static constexpr auto fields = std::tuple{field("id", &IdReference::id)};
};

template <>
struct Codec<MenuStateGroupReference> {
  template <class Src>
  static bool read(Src& src, MenuStateGroupReference& out) {
    Value buffered;
    if (!src.read_value(buffered)) return false;
    // `Command` is tried first: a reference with both keys is one.
    if (auto command = from_value<CommandReference>(buffered)) {
      out = std::move(*command);
      return true;
    }
    // An object with only `id` gets here; a value that matches neither alternative fails below.
    if (auto id = from_value<IdReference>(buffered)) {
      out = std::move(*id);
      return true;
    }
    return src.fail_deferred("data did not match any variant of untagged enum MenuStateGroupReference");
  }
  template <class Out>
  static void write(Out& out, const MenuStateGroupReference& reference) {
    if (const auto* command = std::get_if<CommandReference>(&reference)) {
      Codec<CommandReference>::write(out, *command);
    } else {
      Codec<IdReference>::write(out, std::get<IdReference>(reference));
    }
  }
};

template <>
struct Record<AppCommandManifest> {
  static constexpr std::string_view name = "AppCommandManifest";
  // JSON keys are camelCase while members are snake_case, so appMenu fills app_menu and
  // menuStateGroups fills menu_state_groups.
  static constexpr auto fields = std::tuple{
      field("commands", &AppCommandManifest::commands), field("menus", &AppCommandManifest::menus),
      field("appMenu", &AppCommandManifest::app_menu), field("menuStateGroups", &AppCommandManifest::menu_state_groups)};
};

}  // namespace brelto::json

namespace brelto::menu {

Result<AppCommandManifest> parse_app_command_manifest(std::string_view text) {
  // Reads the whole text as one AppCommandManifest record; any error comes back in the Result.
  return json::read<AppCommandManifest>(text);
}

const AppCommandManifest& app_command_manifest() {
  // A function-local static, so the built-in text is parsed on the first call only and the same
  // object is returned afterwards.
  static const AppCommandManifest manifest = [] {
    auto parsed = parse_app_command_manifest(kAppCommandManifestText);
    if (!parsed) {
      // Built into the executable: a text that does not parse is a defect.
      std::fprintf(stderr, "shared app command manifest must be valid JSON: %s\n", parsed.error().c_str());
      std::abort();
    }
    return std::move(*parsed);
  }();
  return manifest;
}

std::optional<std::string> emitted_menu_id(const AppCommandManifest& manifest, const ManifestMenuItem& item) {
  // A menu event emits its own id.
  if (const auto* event = std::get_if<MenuEventItem>(&item)) return event->id;
  if (const auto* command = std::get_if<CommandItem>(&item)) {
    // An explicit item id overrides the id of the command it names.
    if (command->id) return command->id;
    auto it = manifest.commands.find(command->command);
    // A command name absent from the commands map yields no id rather than an error.
    if (it == manifest.commands.end()) return std::nullopt;
    return it->second.id;
  }
  // Separators emit nothing.
  return std::nullopt;
}

std::vector<std::string> menu_state_group_item_ids(const AppCommandManifest& manifest, std::string_view group) {
  std::vector<std::string> ids;
  auto it = manifest.menu_state_groups.find(std::string(group));
  if (it == manifest.menu_state_groups.end()) return ids;
  // For example noteDependent holds ten command references, so the result is ten command ids in
  // member order, starting with file-save and note-toggle-organized.
  for (const auto& member : it->second) {
    if (const auto* reference = std::get_if<CommandReference>(&member)) {
      auto command = manifest.commands.find(reference->command);
      // A reference to an unknown command is skipped, so the result can be shorter than the group.
      if (command != manifest.commands.end()) ids.push_back(command->second.id);
    } else {
      // An id reference is taken as it is, without checking it against any command.
      ids.push_back(std::get<IdReference>(member).id);
    }
  }
  return ids;
}

}  // namespace brelto::menu
