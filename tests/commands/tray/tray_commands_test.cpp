/*
 * Checks resolve_close_prompt, which stores the close-prompt answer as close_to_tray in
 * settings.json. Each test gets a sandboxed config folder, a registry holding the tray commands
 * and a bare app without windows. The run helper wraps the choice as a record under the key
 * choice.
 */
#include "commands/tray/tray_commands.hpp"

#include <gtest/gtest.h>

#include "dispatch/command_registry.hpp"
#include "settings/settings_store.hpp"
#include "support/bare_app.hpp"
#include "support/config_sandbox.hpp"
#include "support/run_command.hpp"

namespace brelto::commands {
namespace {

using json::Value;

class ResolveClosePrompt : public ::testing::Test {
 protected:
  ResolveClosePrompt() { register_tray_commands(registry_); }
  Result<std::string> run(const std::string& choice) {
    return test_support::run_command(app_, registry_, "resolve_close_prompt", Value{{"choice", choice}});
  }

  // Declared first, so the sandbox is set up before the registry and app and torn down after them.
  test_support::ConfigSandbox config_;
  dispatch::CommandRegistry registry_;
  test_support::BareApp app_;
};

TEST_F(ResolveClosePrompt, OtherChoicesAreRefusedAndNothingIsWritten) {
  config_.write("settings.json", R"({"close_to_tray": true})");
  // Only the exact lowercase words are accepted; a different case, added padding and the empty
  // string are all refused.
  for (const char* choice : {"Tray", "", "QUIT", " tray"}) {
    EXPECT_EQ(run(choice), fail("Unknown close choice: " + std::string(choice)));
  }
  EXPECT_EQ(config_.read("settings.json"), R"({"close_to_tray": true})");
}

TEST_F(ResolveClosePrompt, ChoiceIsStoredWithoutAWindow) {
  ASSERT_EQ(run("tray"), "null");
  EXPECT_EQ(settings::load_settings()->close_to_tray, true);
  EXPECT_NE(config_.read("settings.json").find(R"("close_to_tray": true)"), std::string::npos);
  ASSERT_EQ(run("quit"), "null");
  EXPECT_EQ(settings::load_settings()->close_to_tray, false);
}

TEST_F(ResolveClosePrompt, UnreadableSettingsLeaveEverythingAsItWas) {
  // Unparsable settings make the command fail, and the file is not rewritten.
  config_.write("settings.json", "{not json");
  auto refused = run("tray");
  ASSERT_FALSE(refused);
  EXPECT_EQ(config_.read("settings.json"), "{not json");
}

}  // namespace
}  // namespace brelto::commands
