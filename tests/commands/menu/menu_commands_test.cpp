/*
 * Registers the menu commands in a new registry and drives them by name. Arguments in the wrong
 * shape fail before a command body runs, while well-formed ones reach the bodies, which do nothing
 * visible here because no menu is installed.
 */
#include "commands/menu/menu_commands.hpp"

#include <gtest/gtest.h>

#include "dispatch/command_registry.hpp"
#include "support/run_command.hpp"

namespace brelto::commands {
namespace {

using json::Value;

TEST(MenuCommands, ArgumentsAreCheckedBeforeTheBodyRuns) {
  dispatch::CommandRegistry registry;
  register_menu_commands(registry);
  // A known id is accepted and replies null.
  EXPECT_EQ(test_support::run_command(registry, "trigger_menu_command", Value{{"id", "app-settings"}}), "null");
  // An id that parses but is not a known event fails in the body, and the message names the id.
  EXPECT_EQ(test_support::run_command(registry, "trigger_menu_command", Value{{"id", "note-rename"}}),
            fail("Unknown custom menu event: note-rename"));
  // Without id, the failure is the argument error, whose text embeds the missing-key cause.
  EXPECT_EQ(test_support::run_command(registry, "trigger_menu_command", Value::object()),
            fail("invalid args `id` for command `trigger_menu_command`: command trigger_menu_command missing required "
                 "key id"));
  // No installed menu: the state is read and nothing else happens.
  EXPECT_EQ(test_support::run_command(registry, "update_menu_state",
                                      Value{{"state", Value{{"hasActiveNote", true}, {"hasConflicts", nullptr}}}}),
            "null");
  // The state is also accepted as a five-element array: false first, three nulls, then true.
  EXPECT_EQ(test_support::run_command(registry, "update_menu_state",
                                      Value{{"state", Value::parse("[false, null, null, null, true]")}}),
            "null");
  // In object form, a state without hasActiveNote is rejected at parsing.
  auto missing = test_support::run_command(registry, "update_menu_state", Value{{"state", Value{{"hasConflicts", true}}}});
  ASSERT_FALSE(missing);
  // rfind from position 0 returning 0 is a prefix check.
  EXPECT_EQ(missing.error().rfind("invalid args `state` for command `update_menu_state`: missing field `hasActiveNote`", 0),
            0u)
      << missing.error();
}

}  // namespace
}  // namespace brelto::commands
