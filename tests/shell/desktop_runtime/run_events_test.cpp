// The run-event handler inside a real (headless) application: closes of
// window `main` and the close-to-tray rules.

#include "shell/desktop_runtime/run_events.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app_config/config_roots.hpp"
#include "app_config/environment.hpp"
#include "platform/headless_host.hpp"
#include "shell/app_state.hpp"
#include "shell/desktop_runtime/shell_app_run.hpp"
#include "shell/desktop_runtime/tray_ready.hpp"
#include "shell/desktop_runtime/ws_bridge_child.hpp"
#include "shell/window_state/main_window_frame_state.hpp"
#include "support/temp_folder.hpp"

namespace brelto::shell {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Points the configuration home at a temporary folder, so `settings.json` and `window-state.json`
// are read and written under `config_dir()` and nowhere else.
class RunEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string config_home = root_.string();
    // The lookup answers only the configuration-home variable and reports every other variable as
    // unset; the second callable returns an empty optional path.
    environment_ = std::make_unique<app_config::ScopedEnvironment>(app_config::Environment{
        [config_home](const std::string& name) -> std::optional<std::string> {
          if (name == app_config::kConfigHomeVariable) return config_home;
          return std::nullopt;
        },
        [] { return std::optional<fs::path>(); }});
  }

  void TearDown() override {
    // `TRAY_READY` is a global, so a test that sets it would otherwise leak a tray into the tests
    // that run after it.
    TRAY_READY = false;
    environment_.reset();
  }

  void write_settings(const std::string& text) { test_support::write_text_file(config_dir() / "settings.json", text); }

  fs::path config_dir() const { return root_ / "com.brelto.app"; }

  test_support::TempFolder temp_{"brelto-run-events"};
  fs::path root_ = temp_.path();

  // Runs an application with the shell's handler, feeding `lines`, and
  // returns every output line.
  std::vector<Json> run(const std::vector<std::string>& lines, const std::vector<std::string>& more_windows = {}) {
    // After the test's lines, a window query with id "end" is submitted, so the last reply shows
    // the window's state just before `run_shell_app` quits.
    return testing::run_shell_app(AppUpdateState{}, more_windows, [&](platform::HeadlessApp& app) {
      for (const auto& line : lines) app.submit_line(line);
      app.submit_line(R"({"id":"end","query":"window"})");
    });
  }

  static int count_events(const std::vector<Json>& lines, const std::string& name) {
    int n = 0;
    // Lines without an "event" key compare against the default "" and so add nothing to the count.
    for (const auto& line : lines) n += line.value("event", "") == name;
    return n;
  }

  // The window as the last query saw it (null once it was closed).
  static Json final_window(const std::vector<Json>& lines) {
    for (const auto& line : lines) {
      // Returns the "ok" of the reply with id "end", or null when no such reply was printed.
      if (line.value("id", Json()) == "end") return line["ok"];
    }
    return Json();
  }

  std::unique_ptr<app_config::ScopedEnvironment> environment_;
};

// A close request without a label, which the handler applies to window `main`.
constexpr const char* kClose = R"({"window_event":"close_requested"})";

TEST_F(RunEventsTest, WithoutATrayEveryCloseClosesTheWindow) {
  // The stored choice says tray, but with no tray ready the window is still closed and the page is
  // never asked.
  write_settings(R"({"close_to_tray":true})");
  auto lines = run({kClose});
  EXPECT_TRUE(final_window(lines).is_null());
  EXPECT_EQ(count_events(lines, "close-to-tray-ask"), 0);
}

// True keeps the window open but hidden, false closes it; an unset, non-boolean or unparsable
// choice keeps the window visible and asks the page on every close.
TEST_F(RunEventsTest, WithATrayTheStoredChoiceDecides) {
  TRAY_READY = true;
  struct Case {
    const char* settings;
    bool stays_open;
    bool visible;
    int asks;
  } cases[] = {
      {R"({"close_to_tray":true})", true, false, 0},
      {R"({"close_to_tray":false})", false, false, 0},
      // Unset, or settings that do not parse: the page is asked, each time.
      {R"({})", true, true, 2},
      {R"({"close_to_tray":"yes"})", true, true, 2},
      {"not json", true, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    write_settings(c.settings);
    // Two closes per case, so "each time" shows up as two asks.
    auto lines = run({kClose, kClose});
    Json window = final_window(lines);
    EXPECT_EQ(!window.is_null(), c.stays_open);
    if (c.stays_open) {
      EXPECT_EQ(window["visible"], c.visible);
    }
    EXPECT_EQ(count_events(lines, "close-to-tray-ask"), c.asks);
  }
  // One more run with the settings written last ("not json") checks the shape of the ask event: it
  // targets `main` and has a null payload.
  for (const auto& line : run({kClose})) {
    if (line.value("event", "") == "close-to-tray-ask") {
      EXPECT_EQ(line["target"], "main");
      EXPECT_TRUE(line["payload"].is_null());
    }
  }
}

TEST_F(RunEventsTest, OtherWindowsNeverTouchTheSavedFrame) {
  // A move of a window labelled "other" must not create the saved frame file.
  auto lines = run({R"({"window_event":"moved","label":"other","x":1,"y":2})"});
  EXPECT_FALSE(fs::exists(config_dir() / "window-state.json"));
  // Moves of `main` are remembered and written at exit.
  run({R"({"window_event":"moved","x":30,"y":40})"});
  EXPECT_TRUE(fs::exists(config_dir() / "window-state.json"));
}

TEST_F(RunEventsTest, AnyWindowThatGainsFocusHasItsAutofillSwitchedOff) {
  // The extra window "notes" gains focus and `main` loses it; the last line queries "notes" so its
  // webview settings can be read.
  auto lines = run({R"({"window_event":"focused","label":"notes","focused":true})",
                    R"({"window_event":"focused","label":"main","focused":false})",
                    R"({"id":"notes","query":"window","label":"notes"})"},
                   {"notes"});
  Json notes;
  for (const auto& line : lines) {
    if (line.value("id", Json()) == "notes") notes = line["ok"];
  }
  ASSERT_TRUE(notes.is_object());
  // Gaining focus turned off both general autofill and password autosave on "notes".
  EXPECT_EQ(notes["webview"]["general_autofill"], false);
  EXPECT_EQ(notes["webview"]["password_autosave"], false);
  // Focus lost changes nothing.
  EXPECT_EQ(final_window(lines)["webview"]["general_autofill"], true);
}

}  // namespace
}  // namespace brelto::shell
