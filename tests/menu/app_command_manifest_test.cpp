/*
 * Tests the app command manifest: the built-in commands, menus and state groups, and
 * parse_app_command_manifest on small texts built by manifest_with. They check which id each kind
 * of menu item emits and which ids count as custom menu events. They also check how state groups
 * resolve to item ids, which inputs the parser refuses and with what message, and that an
 * accelerator keeps absent, null and text apart. Built-in checks read app_command_manifest and
 * custom_menu_event_ids. Small-text checks pass the parsed result to emitted_menu_id,
 * build_custom_menu_event_ids and menu_state_group_item_ids.
 */
#include "menu/app_command_manifest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "menu/menu_events.hpp"

namespace brelto::menu {
namespace {

// A manifest text around the given menu items and groups.
std::string manifest_with(std::string_view items, std::string_view groups = "{}") {
  // The small manifest holds only fileNewNote and goInbox, so any other command key in a test item
  // is a missing command. The items and groups are spliced in raw and must form valid JSON with
  // the rest.
  return std::string(R"({"commands": {"fileNewNote": {"id": "file-new-note"}, "goInbox": {"id": "go-inbox"}},)") +
         R"("menus": [{"label": "File", "items": )" + std::string(items) + R"(}], "appMenu": [], "menuStateGroups": )" +
         std::string(groups) + "}";
}

// Puts a dash before each ASCII capital and lowers it: fileNewNote gives file-new-note. A leading
// capital would also get a dash.
std::string kebab(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c >= 'A' && c <= 'Z') {
      out += '-';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

TEST(AppCommandManifest, BuiltInTextHoldsFiftyCommandsWithKebabCaseIds) {
  const auto& manifest = app_command_manifest();
  EXPECT_EQ(manifest.commands.size(), 50u);
  // Each built-in command's id must equal its key in kebab case.
  for (const auto& [key, command] : manifest.commands) EXPECT_EQ(command.id, kebab(key)) << key;
  EXPECT_EQ(manifest.commands.at("editRedo").shortcut->accelerator, "CmdOrCtrl+Shift+Z");
  // A command may carry no shortcut at all.
  EXPECT_FALSE(manifest.commands.at("goInbox").shortcut.has_value());
  std::vector<std::string> labels;
  for (const auto& section : manifest.menus) labels.push_back(section.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"File", "Edit", "View", "Go", "Note", "Vault"}));
  EXPECT_EQ(manifest.app_menu.size(), 3u);
}

TEST(AppCommandManifest, BuiltInItemsKeepTheirFlagsAndAcceleratorStates) {
  const auto& manifest = app_command_manifest();
  std::vector<std::string> disabled;
  std::vector<std::string> null_accelerator;
  for (const auto& section : manifest.menus) {
    for (const auto& item : section.items) {
      // Only command items are checked; other item kinds are skipped.
      const auto* command = std::get_if<CommandItem>(&item);
      if (!command) continue;
      // Built-in command items set no id of their own and use plain text labels rather than
      // per-platform label objects.
      EXPECT_FALSE(command->id.has_value());
      EXPECT_TRUE(std::holds_alternative<std::string>(command->label));
      if (command->enabled == false) disabled.push_back(command->command);
      // given means the accelerator key was present. In the built-in menus every present
      // accelerator is null, and only viewToggleProperties has one.
      if (command->accelerator.given) {
        EXPECT_FALSE(command->accelerator.text.has_value());
        null_accelerator.push_back(command->command);
      }
    }
  }
  EXPECT_EQ(disabled, (std::vector<std::string>{"editFindInNote", "editReplaceInNote", "vaultAddRemote",
                                                "vaultResolveConflicts"}));
  EXPECT_EQ(null_accelerator, (std::vector<std::string>{"viewToggleProperties"}));
}

TEST(AppCommandManifest, GroupsYieldTheirItemIdsInMemberOrder) {
  const auto& manifest = app_command_manifest();
  // Ids come in the group's member order. Group names match case-sensitively, so notedependent
  // yields nothing.
  EXPECT_EQ(menu_state_group_item_ids(manifest, "noteDependent"),
            (std::vector<std::string>{"file-save", "note-toggle-organized", "note-archive", "note-delete",
                                      "edit-toggle-raw-editor", "edit-toggle-diff", "view-toggle-table-of-contents",
                                      "view-toggle-backlinks", "note-open-in-new-window", "note-export-pdf"}));
  EXPECT_EQ(menu_state_group_item_ids(manifest, "editorFindDependent"),
            (std::vector<std::string>{"edit-find-in-note", "edit-replace-in-note"}));
  EXPECT_EQ(menu_state_group_item_ids(manifest, "gitCommitDependent"), (std::vector<std::string>{"vault-commit-push"}));
  EXPECT_EQ(menu_state_group_item_ids(manifest, "gitConflictDependent"),
            (std::vector<std::string>{"vault-resolve-conflicts"}));
  EXPECT_EQ(menu_state_group_item_ids(manifest, "gitNoRemoteDependent"), (std::vector<std::string>{"vault-add-remote"}));
  EXPECT_TRUE(menu_state_group_item_ids(manifest, "notedependent").empty());
}

TEST(AppCommandManifest, CustomEventIdsAreTheMenuOwnedCommandsOnly) {
  const auto& ids = custom_menu_event_ids();
  // Matching is exact: another casing, the camelCase key and empty text are not ids.
  EXPECT_EQ(ids.size(), 46u);
  EXPECT_TRUE(ids.count("app-settings"));
  EXPECT_TRUE(ids.count("go-inbox"));
  // These ids belong to commands no menu item emits, so they are not custom events.
  for (const char* unowned : {"app-open-shortcut-help", "note-toggle-favorite", "note-import-document", "note-rename"}) {
    EXPECT_FALSE(ids.count(unowned)) << unowned;
  }
  EXPECT_FALSE(ids.count("App-Settings"));
  EXPECT_FALSE(ids.count("appSettings"));
  EXPECT_FALSE(ids.count(""));
}

TEST(AppCommandManifest, EmittedIdsOfTheItemKinds) {
  // The separator's label is ignored, and the goInbox item's own id overrides the command id.
  // missingCommand has no entry under commands, and the menu-event item uses a default-keyed label
  // object.
  auto manifest = parse_app_command_manifest(manifest_with(R"([
      {"kind": "separator", "label": "ignored"},
      {"kind": "command", "command": "fileNewNote", "label": "New"},
      {"kind": "command", "command": "goInbox", "id": "own-id", "label": "Inbox"},
      {"kind": "command", "command": "missingCommand", "label": "Gone"},
      {"kind": "menu-event", "id": "custom-event", "label": {"default": "Custom"}}])",
                                                            R"({"g": [{"command": "goInbox"}, {"command": "missingCommand"},
                                                                 {"id": "raw-id"}, {"command": "fileNewNote", "id": "x"}]})"));
  ASSERT_TRUE(manifest) << manifest.error();
  const auto& items = manifest->menus[0].items;
  std::vector<std::optional<std::string>> emitted;
  // Traced: separator gives nothing, fileNewNote gives file-new-note, goInbox with its own id
  // gives own-id, missingCommand gives nothing, and the menu-event gives custom-event.
  for (const auto& item : items) emitted.push_back(emitted_menu_id(*manifest, item));
  EXPECT_EQ(emitted, (std::vector<std::optional<std::string>>{std::nullopt, "file-new-note", "own-id", std::nullopt,
                                                              "custom-event"}));
  // The custom event ids are the emitted ids that exist, gathered as a set.
  EXPECT_EQ(build_custom_menu_event_ids(*manifest),
            (std::unordered_set<std::string>{"file-new-note", "own-id", "custom-event"}));
  // A reference with both keys is a command reference; a missing command is skipped.
  EXPECT_EQ(menu_state_group_item_ids(*manifest, "g"), (std::vector<std::string>{"go-inbox", "raw-id", "file-new-note"}));
}

TEST(AppCommandManifest, ParseRulesRefuseWhatTheRecordsDoNotAllow) {
  struct Case {
    const char* items;
    const char* groups;
    const char* error_part;  // empty: accepted
  };
  // A non-empty error_part must appear inside the parse error. A label object needs a default key,
  // so one with only a platform key, or a number, fails. Duplicate keys and unknown kinds are
  // refused, while an id-only group reference is accepted.
  const Case cases[] = {
      {R"([{"kind": "command", "command": "goInbox", "label": {"linux": "L"}}])", "{}",
       "data did not match any variant of untagged enum PlatformLabel"},
      {R"([{"kind": "command", "command": "goInbox", "label": {"default": "D"}}])", "{}", ""},
      {R"([{"kind": "command", "command": "goInbox", "label": 5}])", "{}",
       "data did not match any variant of untagged enum PlatformLabel"},
      {R"([{"kind": "command", "label": "x"}])", "{}", "missing field `command`"},
      {R"([{"kind": "command", "command": "goInbox"}])", "{}", "missing field `label`"},
      {R"([{"kind": "menu-event", "label": "x"}])", "{}", "missing field `id`"},
      {R"([{"label": "x"}])", "{}", "missing field `kind`"},
      {R"([{"kind": "submenu"}])", "{}", "expected one of `separator`, `command`, `menu-event`"},
      {R"([{"kind": "separator", "kind": "separator"}])", "{}", "duplicate field `kind`"},
      {R"([])", R"({"g": [{"neither": 1}]})", "data did not match any variant of untagged enum MenuStateGroupReference"},
      {R"([])", R"({"g": [{"id": "only-id"}]})", ""},
  };
  for (const auto& c : cases) {
    auto parsed = parse_app_command_manifest(manifest_with(c.items, c.groups));
    if (std::string_view(c.error_part).empty()) {
      EXPECT_TRUE(parsed) << c.items << " " << parsed.error();
    } else {
      ASSERT_FALSE(parsed) << c.items;
      EXPECT_NE(parsed.error().find(c.error_part), std::string::npos) << parsed.error();
    }
  }
  // The menus field is required even when every other field is present.
  auto no_menus = parse_app_command_manifest(R"({"commands": {}, "appMenu": [], "menuStateGroups": {}})");
  ASSERT_FALSE(no_menus);
  EXPECT_NE(no_menus.error().find("missing field `menus`"), std::string::npos);
}

TEST(AppCommandManifest, AcceleratorKeepsAbsentNullAndTextApart) {
  auto manifest = parse_app_command_manifest(manifest_with(R"([
      {"kind": "command", "command": "goInbox", "label": "a"},
      {"kind": "command", "command": "goInbox", "label": "b", "accelerator": null},
      {"kind": "command", "command": "goInbox", "label": "c", "accelerator": "F5"}])"));
  ASSERT_TRUE(manifest) << manifest.error();
  const auto& items = manifest->menus[0].items;
  // Absent leaves given false, null sets given with no text, and a string sets given and keeps the
  // text.
  const auto& absent = std::get<CommandItem>(items[0]).accelerator;
  const auto& null = std::get<CommandItem>(items[1]).accelerator;
  const auto& text = std::get<CommandItem>(items[2]).accelerator;
  EXPECT_FALSE(absent.given);
  EXPECT_TRUE(null.given);
  EXPECT_FALSE(null.text.has_value());
  EXPECT_TRUE(text.given);
  EXPECT_EQ(text.text, "F5");
}

}  // namespace
}  // namespace brelto::menu
