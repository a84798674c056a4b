// The executable end to end: start-up, commands, window events, exit.

#include <gtest/gtest.h>

#include "support/host_session.hpp"

namespace brelto::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::HostSession;
using test_support::Json;
using test_support::Sandbox;
using test_support::read_text_file;

// One run covers the ready line, a log-status query, two unknown commands, a call missing a
// required key, a log write from the page, then a window move, resize and close; after the exit
// the saved window state, the log file and the config folder are checked.
TEST(StartupE2E, AnswersCommandsAndSavesStateOnClose) {
  Sandbox sandbox;
  HostSession host(sandbox);
  EXPECT_EQ(host.ready()["ready"]["version"], "0.2.2-1491");

  Json status = host.call("get_log_status");
  // ASSERT here so that an "error" reply stops the test and prints the whole reply, instead of
  // comparing a missing "ok" field.
  ASSERT_TRUE(status.contains("ok")) << status.dump();
  EXPECT_EQ(status["ok"], (Json{{"enabled", true},
                                {"level", "trace"},
                                {"directory", sandbox.log_dir().string()},
                                {"using_install_dir", true}}));

  // An unknown command name gets an "error" reply that names the command, not an "ok".
  EXPECT_EQ(host.call("get_settings_typo")["error"], "Command get_settings_typo not found");
  // A table name whose body this build does not have answers the same way.
  EXPECT_EQ(host.call("get_agent_docs_path")["error"], "Command get_agent_docs_path not found");
  // Passing only level is not enough: the error text names both the missing key and the command.
  EXPECT_EQ(host.call("apply_log_settings", Json{{"level", "info"}})["error"],
            "invalid args `enabled` for command `apply_log_settings`: command apply_log_settings missing required "
            "key enabled");
  // A command that succeeds with no result answers "ok": null; the message itself is checked in
  // the log file after exit.
  EXPECT_EQ(host.call("write_frontend_log", Json{{"level", "INFO"}, {"message", "hello from the page"}})["ok"],
            nullptr);

  host.send(Json{{"window_event", "moved"}, {"label", "main"}, {"x", 120}, {"y", 80}});
  host.send(Json{{"window_event", "resized"}, {"label", "main"}, {"width", 1400}, {"height", 900}});
  // The close comes after the move and resize, so the state saved on close holds x 120, y 80,
  // width 1400, height 900.
  host.send(Json{{"window_event", "close_requested"}, {"label", "main"}});
  EXPECT_EQ(host.wait_exit(), 0);
  // These are the lines that were not replies to calls; the last one must be the exit notice.
  auto lines = host.take_other_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), (Json{{"exit", 0}}));

  // Compared as exact text: two-space indent, "main" before "coordinate_space", and no trailing
  // newline.
  EXPECT_EQ(read_text_file(sandbox.config_dir() / "window-state.json"),
            "{\n  \"main\": {\n    \"x\": 120,\n    \"y\": 80,\n    \"width\": 1400,\n    \"height\": 900\n  },\n"
            "  \"coordinate_space\": \"logical\"\n}");
  std::string log = read_text_file(sandbox.log_dir() / "brelto.log");
  // Matching from the closing bracket on skips whatever the log line starts with, and checks the
  // INFO level and the webview target.
  EXPECT_NE(log.find("][INFO][webview] hello from the page\n"), std::string::npos) << log;
  // Nothing is left behind by the writes: no temp file, no probe.
  for (const auto& entry : fs::directory_iterator(sandbox.config_dir())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

// Closing stdin, rather than sending quit or a close event, must still end the host with code 0.
TEST(StartupE2E, EndOfInputEndsTheProcessCleanly) {
  Sandbox sandbox;
  HostSession host(sandbox);
  // The answered call shows that the host is running before its input ends.
  EXPECT_EQ(host.call("set_macos_dismissable_escape_surface_open", Json{{"open", true}})["ok"], nullptr);
  host.close_stdin();
  EXPECT_EQ(host.wait_exit(), 0);
}

// Both lists are compared in order, so the registration order is part of what is tested.
TEST(StartupE2E, RegistersStateAndPluginsInStartupOrder) {
  Sandbox sandbox;
  HostSession host(sandbox);
  Json info = host.query(Json{{"query", "host"}})["ok"];
  EXPECT_EQ(info["managed_state"],
            (Json{"StartupTimingState", "PendingMarkdownLaunch", "AllowedAssetScopeRoots", "PluginsWatcherState",
                  "WsBridgeChild", "MainWindowFrameState", "VaultWatcherState", "AppUpdateState"}));
  EXPECT_EQ(info["plugins"], (Json{"notification", "single-instance", "deep-link", "prevent-default",
                                   "brelto-window-menu-guard", "log", "dialog", "updater", "process", "opener"}));
  EXPECT_EQ(info["deep_link_schemes"], (Json{"brelto"}));

  // The main window as the host built it: shown, focused, undecorated, at least 480 by 400, and
  // with the webview's accelerator keys and default context menus turned off.
  Json window = host.query(Json{{"query", "window"}, {"label", "main"}})["ok"];
  EXPECT_EQ(window["visible"], true);
  EXPECT_EQ(window["focused"], true);
  EXPECT_EQ(window["decorations"], false);
  EXPECT_EQ(window["min_width"], 480);
  EXPECT_EQ(window["min_height"], 400);
  EXPECT_EQ(window["webview"]["browser_accelerator_keys"], false);
  EXPECT_EQ(window["webview"]["default_context_menus"], false);
  host.send(Json{{"quit", true}});
  EXPECT_EQ(host.wait_exit(), 0);
}

TEST(StartupE2E, OnlyAnOrdinaryLaunchIsSingleInstance) {
  Sandbox sandbox;
  fs::create_directories(sandbox.root() / "vault");
  auto plugins = [&](std::vector<std::string> args) {
    // Each launch is a new HostSession on the same sandbox, and it is destroyed when the lambda
    // returns.
    HostSession host(sandbox, {}, std::move(args));
    return host.query(Json{{"query", "host"}})["ok"]["plugins"];
  };
  // A vault path after the flag drops single-instance; the other plugins keep their order.
  EXPECT_EQ(plugins({"--brelto-vault-instance", (sandbox.root() / "vault").string()}),
            (Json{"notification", "deep-link", "prevent-default", "brelto-window-menu-guard", "log", "dialog", "updater",
                  "process", "opener"}));
  // Without a vault path after it the flag is an ordinary launch.
  EXPECT_EQ(plugins({"--brelto-vault-instance"})[1], "single-instance");
  // An empty string counts as no path, so single-instance stays second.
  EXPECT_EQ(plugins({"--brelto-vault-instance", ""})[1], "single-instance");
}

}  // namespace
}  // namespace brelto::e2e
