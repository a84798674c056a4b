/*
 * Tests the menu event path. emit_menu_event checks an id against the custom event ids and sends
 * it to the webviews as a menu-event. menu_event_payload maps an item id to the command id it
 * emits. find_menu_item_by_id walks a menu tree, and set_menu_group_enabled and apply_menu_state
 * turn item groups on or off. Trees are built from recorded entries whose enabled state, change
 * count and failures the tests can set and read.
 */
#include "menu/menu_events.hpp"

#include <gtest/gtest.h>

#include "json/record.hpp"
#include "support/bare_app.hpp"
#include "support/event_recording_app.hpp"

namespace brelto::menu {
namespace {

using platform::MenuEntry;
using platform::MenuEntryKind;
using platform::RecordedMenuEntry;

// Builds a leaf entry; it is a plain Item unless a check entry is asked for.
std::shared_ptr<RecordedMenuEntry> plain_item(std::string id, MenuEntryKind kind = MenuEntryKind::Item) {
  return std::make_shared<RecordedMenuEntry>(kind, std::move(id));
}
// Builds a submenu with an empty id holding the given children.
std::shared_ptr<RecordedMenuEntry> menu_of(std::vector<std::shared_ptr<MenuEntry>> children) {
  return std::make_shared<RecordedMenuEntry>(MenuEntryKind::Submenu, "", std::move(children));
}

TEST(MenuEvents, TriggeredIdIsSentToEveryWebViewAsAJsonString) {
  test_support::EventRecordingApp app;
  ASSERT_TRUE(emit_menu_event(app, "app-settings"));
  ASSERT_TRUE(emit_menu_event(app, "go-inbox"));
  // Each call sends one event whose payload is the id quoted as a JSON string, kept in call order.
  EXPECT_EQ(app.events(), (std::vector<test_support::EmittedEvent>{{"menu-event", "\"app-settings\""},
                                                                    {"menu-event", "\"go-inbox\""}}));
}

TEST(MenuEvents, IdsNoMenuItemEmitsAreRefusedAndNothingIsSent) {
  test_support::EventRecordingApp app;
  // A non-owned id, a camelCase key, wrong casing and empty text are all refused before anything
  // is sent.
  for (const char* id : {"note-rename", "fileNewNote", "File-New-Note", ""}) {
    auto sent = emit_menu_event(app, id);
    ASSERT_FALSE(sent) << id;
    EXPECT_EQ(sent.error(), "Unknown custom menu event: " + std::string(id));
  }
  EXPECT_TRUE(app.events().empty());
}

TEST(MenuEvents, RefusedDeliveryNamesThePayloadAndTheCause) {
  test_support::EventRecordingApp app;
  // Every emit now fails; the error adds the app's cause after the event name and id.
  app.fail_emits(true);
  auto sent = emit_menu_event(app, "file-new-note");
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "Failed to emit menu-event file-new-note: the page is gone");
}

TEST(MenuEvents, PayloadIsTheCommandsIdAndItemsOfMissingCommandsArePassedOver) {
  // The item with id lost points at the missing command gone, so it has nothing to send. The item
  // own resolves to goInbox's command id rather than its own id.
  auto manifest = parse_app_command_manifest(R"({"commands": {"goInbox": {"id": "go-inbox"}},
      "menus": [{"label": "Go", "items": [
        {"kind": "command", "command": "gone", "id": "lost", "label": "Lost"},
        {"kind": "command", "command": "goInbox", "id": "own", "label": "Own"},
        {"kind": "menu-event", "id": "custom", "label": "Custom"}]}],
      "appMenu": [], "menuStateGroups": {}})");
  ASSERT_TRUE(manifest) << manifest.error();
  auto ids = build_custom_menu_event_ids(*manifest);
  EXPECT_EQ(menu_event_payload(*manifest, ids, "own"), "go-inbox");
  EXPECT_EQ(menu_event_payload(*manifest, ids, "custom"), "custom");
  auto lost = menu_event_payload(*manifest, ids, "lost");
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error(), "Missing emitted command for custom menu event: lost");
}

// The search is depth-first: the check entry with the same id is passed over, the nested item is
// found before the later top-level one, and ids compare exactly.
TEST(MenuEvents, FindMenuItemSearchesDepthFirstAndComparesPlainItemsOnly) {
  auto check = plain_item("file-save", MenuEntryKind::Check);
  auto nested = plain_item("file-save");
  auto later = plain_item("file-save");
  std::vector<std::shared_ptr<MenuEntry>> entries{check, menu_of({plain_item("other"), nested}), later};
  EXPECT_EQ(find_menu_item_by_id(entries, "file-save"), nested);
  EXPECT_EQ(find_menu_item_by_id(entries, "File-Save"), nullptr);

  // A submenu whose entries cannot be read ends the search of its list.
  auto unreadable = menu_of({plain_item("x")});
  unreadable->fail_entries(true);
  auto after = plain_item("note-delete");
  std::vector<std::shared_ptr<MenuEntry>> outer{menu_of({unreadable, after}), plain_item("note-delete")};
  // after sits in the same list as the unreadable submenu, so it is never reached. The outer list
  // is still searched and yields its own note-delete.
  EXPECT_NE(find_menu_item_by_id(outer, "note-delete"), after);
  EXPECT_EQ(find_menu_item_by_id(outer, "note-delete"), outer[1]);
}

TEST(MenuEvents, GroupSwitchChangesTheItemsTheMenuHasAndFirstMatchesOnly) {
  auto save = plain_item("file-save");
  auto first_delete = plain_item("note-delete");
  auto second_delete = plain_item("note-delete");
  auto checked = plain_item("note-archive", MenuEntryKind::Check);
  auto refusing = plain_item("edit-toggle-diff");
  refusing->refuse_changes(true);
  auto export_pdf = plain_item("note-export-pdf");
  auto menu = menu_of({menu_of({save, first_delete, refusing}), second_delete, checked, export_pdf});

  // Each group id changes only its first plain item found depth-first. The second note-delete and
  // the check entry note-archive therefore get no change.
  set_menu_group_enabled(menu, "noteDependent", false);
  EXPECT_FALSE(save->enabled());
  EXPECT_FALSE(first_delete->enabled());
  EXPECT_EQ(second_delete->changes(), 0);
  EXPECT_EQ(checked->changes(), 0);
  // A refused change does not stop the ids after it.
  EXPECT_FALSE(export_pdf->enabled());

  // An unknown group name changes nothing.
  set_menu_group_enabled(menu, "noSuchGroup", true);
  EXPECT_FALSE(save->enabled());
}

TEST(MenuEvents, StateUpdateTouchesOnlyTheGroupsOfFlagsItCarries) {
  auto save = plain_item("file-save");
  auto commit = plain_item("vault-commit-push");
  auto conflicts = plain_item("vault-resolve-conflicts");
  auto remote = plain_item("vault-add-remote");
  auto find = plain_item("edit-find-in-note");
  auto menu = menu_of({save, commit, conflicts, remote, find});

  // Only flags that carry a value touch their groups: hasActiveNote false makes exactly one
  // change, to file-save. A null flag counts as not given, and unknown keys such as extra are
  // ignored.
  auto state = json::read<MenuStateUpdate>(R"({"hasActiveNote": false, "hasConflicts": null, "extra": 1})");
  ASSERT_TRUE(state) << state.error();
  apply_menu_state(menu, *state);
  EXPECT_EQ(save->changes(), 1);
  EXPECT_FALSE(save->enabled());
  for (const auto& untouched : {commit, conflicts, remote, find}) EXPECT_EQ(untouched->changes(), 0) << untouched->id();

  // The array form gives flags by position, and each position maps to its own group. Here they are
  // file-save, vault-commit-push, vault-resolve-conflicts, vault-add-remote and edit-find-in-note.
  auto all = json::read<MenuStateUpdate>("[true, false, true, false, true]");
  ASSERT_TRUE(all) << all.error();
  apply_menu_state(menu, *all);
  EXPECT_TRUE(save->enabled());
  EXPECT_FALSE(commit->enabled());
  EXPECT_TRUE(conflicts->enabled());
  EXPECT_FALSE(remote->enabled());
  EXPECT_TRUE(find->enabled());

  // No menu installed: nothing to change, nothing fails.
  apply_menu_state(nullptr, *all);
  test_support::BareApp bare;
  set_menu_group_enabled(bare, "noteDependent", false);
}

TEST(MenuEvents, StateArgumentIsReadStrictly) {
  // Refused: a missing hasActiveNote, a string or a number for a flag, a duplicate key, and an
  // array holding nulls.
  for (const char* bad : {R"({"hasConflicts": true})", R"({"hasActiveNote": "yes"})",
                          R"({"hasActiveNote": true, "hasActiveNote": false})", "[true, null, null, null]",
                          R"({"hasActiveNote": true, "hasModifiedFiles": 1})"}) {
    EXPECT_FALSE(json::read<MenuStateUpdate>(bad)) << bad;
  }
  auto missing = json::read<MenuStateUpdate>(R"({"hasConflicts": true})");
  // The error names the missing required field.
  EXPECT_NE(missing.error().find("missing field `hasActiveNote`"), std::string::npos) << missing.error();
}

}  // namespace
}  // namespace brelto::menu
