/*
 * Checks the app-info commands through a CommandRegistry and the titlebar double-click helper on a
 * headless window. The first test runs each command with an empty argument object and compares the
 * JSON text it replies on this host. The other two control which `defaults` program PATH finds,
 * then check how perform_titlebar_double_click flips the window's maximized and minimized flags.
 */
#include "commands/system/app_info_commands.hpp"

#include <gtest/gtest.h>

#include "dispatch/command_registry.hpp"
#include "platform/headless_window.hpp"
#include "support/run_command.hpp"
#include "support/scoped_env_var.hpp"
#include "support/temp_folder.hpp"

namespace brelto::commands {
namespace {

using json::Value;

TEST(AppInfoCommands, RepliesOfTheHost) {
  dispatch::CommandRegistry registry;
  register_app_info_commands(registry);
  EXPECT_EQ(test_support::run_command(registry, "get_host_platform", Value::object()), R"("linux")");
  EXPECT_EQ(test_support::run_command(registry, "get_build_number", Value::object()), R"("b?")");
  EXPECT_EQ(test_support::run_command(registry, "is_running_as_packaged_app", Value::object()), "false");
  EXPECT_EQ(test_support::run_command(registry, "get_process_memory_snapshot", Value::object()),
            fail("Process memory snapshots are only implemented on Unix platforms"));
  // The bare handle has no windows.
  auto missing = test_support::run_command(registry, "perform_current_window_titlebar_double_click", Value::object());
  // Only the failure is checked here, not its message.
  EXPECT_FALSE(missing);
}

platform::WindowConfig main_window_config() {
  platform::WindowConfig config;
  config.label = "main";
  config.title = "brelto";
  config.width = 800;
  config.height = 600;
  return config;
}

TEST(AppInfoCommands, TitlebarDoubleClickTogglesMaximisedWithoutPreferences) {
  // PATH names only an empty folder, so no preference lookup can run. Each double click then just
  // toggles maximised, first on and then off, and never minimises.
  test_support::TempFolder empty_bin;
  test_support::ScopedEnvVar path("PATH", empty_bin.path().string());
  platform::HeadlessWindow window(main_window_config(), 1.0, nullptr);
  ASSERT_TRUE(perform_titlebar_double_click(window));
  EXPECT_TRUE(window.snapshot().maximized);
  ASSERT_TRUE(perform_titlebar_double_click(window));
  EXPECT_FALSE(window.snapshot().maximized);
  EXPECT_FALSE(window.snapshot().minimized);
}

TEST(AppInfoCommands, TitlebarDoubleClickFollowsThePreference) {
  test_support::TempFolder bin;
  // The script prints ' Minimize ', padded with spaces, only when its third argument is
  // AppleActionOnDoubleClick, and a padded answer still makes the click minimise the window.
  test_support::write_script(bin.path() / "defaults",
                             "[ \"$3\" = AppleActionOnDoubleClick ] && echo ' Minimize '\nexit 0\n");
  test_support::ScopedEnvVar path("PATH", bin.path().string() + ":/usr/bin:/bin");
  platform::HeadlessWindow window(main_window_config(), 1.0, nullptr);
  ASSERT_TRUE(perform_titlebar_double_click(window));
  EXPECT_TRUE(window.snapshot().minimized);
  EXPECT_FALSE(window.snapshot().maximized);
  test_support::write_script(bin.path() / "defaults", "[ \"$3\" = AppleActionOnDoubleClick ] && echo none\n");
  // The window is restored directly so the next click starts from a normal state; with the answer
  // none, that click leaves both flags false.
  window.change([](platform::HeadlessWindowState& state) { state.minimized = false; });
  ASSERT_TRUE(perform_titlebar_double_click(window));
  EXPECT_FALSE(window.snapshot().minimized);
  EXPECT_FALSE(window.snapshot().maximized);
}

}  // namespace
}  // namespace brelto::commands
