// The shell's own services through the real executable: menu events, the
// tray and the close-to-tray question, the app information commands and the
// start-up trace.

#include <gtest/gtest.h>

#include "platform/process.hpp"
#include "support/host_session.hpp"

namespace brelto::e2e {
namespace {

using test_support::HostSession;
using test_support::Json;
using test_support::Sandbox;
using test_support::read_text_file;
using test_support::write_text_file;

// The main window's properties, as the host reports them.
Json main_window_state(HostSession& host) { return host.query(Json{{"query", "window"}, {"label", "main"}})["ok"]; }

// A triggered menu id goes out once to every webview, with target "*", while a state update sends
// nothing to the page.
TEST(TrayAndMenusE2E, TriggeredMenuCommandReachesEveryWebView) {
  Sandbox sandbox;
  HostSession host(sandbox);
  EXPECT_EQ(host.call("trigger_menu_command", Json{{"id", "go-inbox"}})["ok"], nullptr);
  auto others = host.take_other_lines();
  // The broadcast comes as a separate line that is not a reply, and there is exactly one.
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(others[0], (Json{{"event", "menu-event"}, {"target", "*"}, {"payload", "go-inbox"}}));
  // Ids are matched exactly, so the camelCase form is unknown.
  EXPECT_EQ(host.call("trigger_menu_command", Json{{"id", "goInbox"}})["error"], "Unknown custom menu event: goInbox");
  EXPECT_EQ(host.call("update_menu_state", Json{{"state", {{"hasActiveNote", true}}}})["ok"], nullptr);
  EXPECT_TRUE(host.take_other_lines().empty());
}

// close_to_tray is stored true, but no tray exists because set_tray_menu_labels is never called,
// so a close request ends the process.
TEST(TrayAndMenusE2E, CloseBeforeTheTrayExistsClosesTheApp) {
  Sandbox sandbox;
  // Written before the host starts, so the setting is there when the host reads it.
  write_text_file(sandbox.config_dir() / "settings.json", R"({"close_to_tray": true})");
  HostSession host(sandbox);
  host.send(Json{{"window_event", "close_requested"}});
  EXPECT_EQ(host.wait_exit(), 0);
}

TEST(TrayAndMenusE2E, CloseToTrayQuestionIsAskedUntilAnsweredAndTheTrayBringsTheWindowBack) {
  Sandbox sandbox;
  HostSession host(sandbox);
  // No icon before the page asks for one.
  host.send(Json{{"id", "early"}, {"tray_event", "click"}});
  // A tray event before any tray exists is answered with an error that names the tray id, and the
  // query shows no trays.
  EXPECT_EQ(host.next(), (Json{{"id", "early"}, {"error", "no tray icon brelto-tray"}}));
  EXPECT_EQ(host.query(Json{{"query", "tray"}})["ok"], Json::array());
  // Setting the labels creates the tray icon.
  EXPECT_EQ(host.call("set_tray_menu_labels", Json{{"show", "Show"}, {"quit", "Quit"}})["ok"], nullptr);
  // A menu item the tray does not have is refused by name.
  host.send(Json{{"id", "odd"}, {"tray_event", "menu"}, {"item", "tray-settings"}});
  EXPECT_EQ(host.next(), (Json{{"id", "odd"}, {"error", "the tray menu has no item tray-settings"}}));
  // A second call relabels the same tray, and the query still lists only one.
  EXPECT_EQ(host.call("set_tray_menu_labels", Json{{"show", "Zeigen"}, {"quit", "Beenden"}})["ok"], nullptr);
  Json trays = host.query(Json{{"query", "tray"}})["ok"];
  ASSERT_EQ(trays.size(), 1u);
  EXPECT_EQ(trays[0]["menu"][0]["label"], "Zeigen");
  EXPECT_EQ(trays[0]["menu"][1], (Json{{"id", "tray-quit"}, {"label", "Beenden"}, {"enabled", true}, {"accelerator", nullptr}}));

  // Unset: every close is refused and the page is asked.
  for (int round = 0; round < 2; ++round) {
    // In each round the page's close-to-tray-ask event comes before the reply to the close, and
    // the window stays visible; two rounds show that the question is asked again while no choice
    // is stored.
    host.send(Json{{"id", "close"}, {"window_event", "close_requested"}});
    EXPECT_EQ(host.next(), (Json{{"event", "close-to-tray-ask"}, {"target", "main"}, {"payload", nullptr}}));
    EXPECT_EQ(host.next(), (Json{{"id", "close"}, {"ok", nullptr}}));
    EXPECT_EQ(main_window_state(host)["visible"], true);
  }
  // The choice is matched case by case, so "Tray" is refused and leaves the window visible.
  EXPECT_EQ(host.call("resolve_close_prompt", Json{{"choice", "Tray"}})["error"], "Unknown close choice: Tray");
  EXPECT_EQ(main_window_state(host)["visible"], true);
  // "tray" hides the window at once and stores close_to_tray true in settings.json.
  EXPECT_EQ(host.call("resolve_close_prompt", Json{{"choice", "tray"}})["ok"], nullptr);
  EXPECT_EQ(main_window_state(host)["visible"], false);
  EXPECT_NE(read_text_file(sandbox.config_dir() / "settings.json").find(R"("close_to_tray": true)"), std::string::npos);

  // A right click opens the menu and leaves the window hidden; a left click shows it.
  host.send(Json{{"id", 1}, {"tray_event", "click"}, {"button", "right"}, {"button_state", "up"}});
  // A right-button release opens the menu, so menu_opened becomes 1, and leaves the window hidden.
  EXPECT_EQ(host.next(), (Json{{"id", 1}, {"ok", nullptr}}));
  EXPECT_EQ(main_window_state(host)["visible"], false);
  EXPECT_EQ(host.query(Json{{"query", "tray"}})["ok"][0]["menu_opened"], 1);
  // A left-button press alone does nothing; the release that follows shows and focuses the window,
  // and menu_opened stays 1.
  host.send(Json{{"id", 2}, {"tray_event", "click"}, {"button", "left"}, {"button_state", "down"}});
  EXPECT_EQ(host.next(), (Json{{"id", 2}, {"ok", nullptr}}));
  EXPECT_EQ(main_window_state(host)["visible"], false);
  host.send(Json{{"id", 3}, {"tray_event", "click"}, {"button", "left"}, {"button_state", "up"}});
  EXPECT_EQ(host.next(), (Json{{"id", 3}, {"ok", nullptr}}));
  Json shown = main_window_state(host);
  EXPECT_EQ(shown["visible"], true);
  EXPECT_EQ(shown["focused"], true);
  EXPECT_EQ(host.query(Json{{"query", "tray"}})["ok"][0]["menu_opened"], 1);

  // Stored true: the next close hides without asking; a double click brings it back.
  host.send(Json{{"id", 4}, {"window_event", "close_requested"}});
  // With true stored, the close is answered directly, with no ask event before the reply, and the
  // window is hidden.
  EXPECT_EQ(host.next(), (Json{{"id", 4}, {"ok", nullptr}}));
  EXPECT_EQ(main_window_state(host)["visible"], false);
  // A left double click shows the window again.
  host.send(Json{{"id", 5}, {"tray_event", "double_click"}, {"button", "left"}});
  EXPECT_EQ(host.next(), (Json{{"id", 5}, {"ok", nullptr}}));
  EXPECT_EQ(main_window_state(host)["visible"], true);

  // The quit item ends the process with 0 while the window is hidden.
  host.send(Json{{"window_event", "close_requested"}});
  // The close above has hidden the window; the tray's quit item still ends the process with 0.
  host.send(Json{{"tray_event", "menu"}, {"item", "tray-quit"}});
  EXPECT_EQ(host.wait_exit(), 0);
}

// In the first run the choice "quit" ends the process by itself with no further input; the second
// run on the same sandbox reads the stored choice.
TEST(TrayAndMenusE2E, QuitAnswerIsStoredAndTheNextRunClosesWithoutAsking) {
  Sandbox sandbox;
  {
    HostSession host(sandbox);
    EXPECT_EQ(host.call("set_tray_menu_labels", Json{{"show", "Show"}, {"quit", "Quit"}})["ok"], nullptr);
    EXPECT_EQ(host.call("resolve_close_prompt", Json{{"choice", "quit"}})["ok"], nullptr);
    EXPECT_EQ(host.wait_exit(), 0);
  }
  // The first session was destroyed at the end of the block, so this is a fresh process.
  HostSession host(sandbox);
  EXPECT_EQ(host.call("set_tray_menu_labels", Json{{"show", "Show"}, {"quit", "Quit"}})["ok"], nullptr);
  // With the tray present and quit stored, the close ends the process without asking.
  host.send(Json{{"window_event", "close_requested"}});
  EXPECT_EQ(host.wait_exit(), 0);
}

TEST(TrayAndMenusE2E, AppInformationAndTitlebarDoubleClick) {
  Sandbox sandbox;
  // The host's PATH holds only the sandbox's bin folder.
  HostSession host(sandbox, {{"PATH", (sandbox.root() / "bin").string()}});
  const std::string version = host.ready()["ready"]["version"];
  EXPECT_EQ(host.call("get_app_version")["ok"], version);
  // The build number is the ready line's version with a "v" in front.
  EXPECT_EQ(host.call("get_build_number")["ok"], "v" + version);
  EXPECT_EQ(host.call("get_host_platform")["ok"], "linux");
  EXPECT_EQ(host.call("is_running_in_flatpak")["ok"], false);
  EXPECT_EQ(host.call("get_process_memory_snapshot")["error"],
            "Process memory snapshots are only implemented on Unix platforms");
  // Each titlebar double click toggles maximize: the first maximizes, the second restores.
  EXPECT_EQ(host.call("perform_current_window_titlebar_double_click")["ok"], nullptr);
  EXPECT_EQ(main_window_state(host)["maximized"], true);
  EXPECT_EQ(host.call("perform_current_window_titlebar_double_click")["ok"], nullptr);
  EXPECT_EQ(main_window_state(host)["maximized"], false);
  EXPECT_EQ(host.call("exit_app")["ok"], nullptr);
  EXPECT_EQ(host.wait_exit(), 0);
}

// Autofill and password autosave are off at start, and a focus event must not turn autofill back
// on.
TEST(TrayAndMenusE2E, AutofillIsOffAtStartAndAgainAfterFocus) {
  Sandbox sandbox;
  HostSession host(sandbox);
  Json webview = main_window_state(host)["webview"];
  EXPECT_EQ(webview["general_autofill"], false);
  EXPECT_EQ(webview["password_autosave"], false);
  host.send(Json{{"id", 1}, {"window_event", "focused"}, {"focused", true}});
  EXPECT_EQ(host.next(), (Json{{"id", 1}, {"ok", nullptr}}));
  EXPECT_EQ(main_window_state(host)["webview"]["general_autofill"], false);
}

// The executable is run directly instead of through HostSession, with all input given at once, so
// that stderr can be read after the exit.
TEST(TrayAndMenusE2E, StartupTraceLinesGoToStandardErrorWhenAskedFor) {
  Sandbox sandbox;
  // value is put in brelto_startup_trace; the other variables keep the run inside the sandbox.
  auto run = [&](const std::string& value) {
    platform::ProcessOptions launch;
    launch.argv = {sandbox.executable().string()};
    launch.cwd = sandbox.root();
    // XDG_CONFIG_HOME is removed (nullopt), while data and cache point under the sandbox home.
    launch.env_changes = {{"HOME", sandbox.home().string()},
                          {"XDG_CONFIG_HOME", std::nullopt},
                          {"XDG_DATA_HOME", (sandbox.home() / ".local" / "share").string()},
                          {"XDG_CACHE_HOME", (sandbox.home() / ".cache").string()},
                          {"brelto_startup_trace", value}};
    // Three requests: first_paint with detail 4, first_paint again with no detail, then the trace
    // query; the end of input then ends the process.
    const std::string input =
        R"({"id":1,"cmd":"record_startup_milestone","args":{"name":"first_paint","detail":4}})"
        "\n"
        R"({"id":2,"cmd":"record_startup_milestone","args":{"name":"first_paint"}})"
        "\n"
        R"({"id":3,"cmd":"get_startup_trace"})"
        "\n";
    // Limited to 60 seconds; if there is no output an empty ProcessOutput is returned, so the
    // checks below fail instead of dereferencing nothing.
    auto output = platform::run_to_completion(launch, input, std::chrono::seconds(60));
    EXPECT_TRUE(output);
    return output ? *output : platform::ProcessOutput{};
  };

  auto traced = run("1");
  EXPECT_EQ(traced.status.code, 0);
  std::vector<std::string> trace_lines;
  std::size_t start = 0;
  // Splits stderr at each newline, also keeping a last piece that has none; rfind(prefix, 0) == 0
  // keeps only the lines that start with the prefix.
  while (start < traced.stderr_text.size()) {
    std::size_t end = traced.stderr_text.find('\n', start);
    if (end == std::string::npos) end = traced.stderr_text.size();
    std::string line = traced.stderr_text.substr(start, end - start);
    if (line.rfind("brelto_startup_trace ", 0) == 0) trace_lines.push_back(line);
    start = end + 1;
  }
  // Exactly two trace lines, one per record call, and they are equal, so the second first_paint is
  // printed with the first one's detail 4.
  ASSERT_EQ(trace_lines.size(), 2u) << traced.stderr_text;
  EXPECT_EQ(trace_lines[0], trace_lines[1]);
  // Everything after the prefix is one JSON object.
  Json milestone = Json::parse(trace_lines[0].substr(std::string("brelto_startup_trace ").size()));
  EXPECT_EQ(milestone["name"], "first_paint");
  EXPECT_EQ(milestone["detail"], 4);
  // The reply to id 3 lists first_paint first.
  EXPECT_NE(traced.stdout_text.find(R"({"id":3,"ok":[{"name":"first_paint",)"), std::string::npos) << traced.stdout_text;

  // "true" does not turn tracing on; only the "1" run printed trace lines.
  auto quiet = run("true");
  EXPECT_EQ(quiet.stderr_text.find("brelto_startup_trace "), std::string::npos);
}

}  // namespace
}  // namespace brelto::e2e
