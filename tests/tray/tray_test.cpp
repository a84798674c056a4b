/*
 * Tests set_tray_menu_labels against a headless app, whose tray icon can be described as JSON, and
 * against a bare app with no notification area. The global TRAY_READY flag is reset first in each
 * test because it outlives a single test.
 */
#include "tray/tray.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/headless_host.hpp"
#include "support/bare_app.hpp"
#include "support/log_capture.hpp"

namespace brelto::tray {
namespace {

platform::HeadlessApp make_headless_app() {
  return platform::HeadlessApp(platform::AppBuilder{}, platform::AppContext{}, platform::KnownFolders{},
                               platform::HeadlessOptions{});
}

TEST(Tray, FirstLabellingCreatesTheIconAndLaterOnesOnlyRelabelIt) {
  test_support::ScopedLogCapture logs;
  auto app = make_headless_app();
  // TRAY_READY is global, so an earlier test may have left it true.
  TRAY_READY.store(false);
  ASSERT_TRUE(set_tray_menu_labels(app, "Show brelto", "Quit"));
  EXPECT_TRUE(TRAY_READY.load());
  // The second call relabels the existing icon. An empty quit label is accepted as is.
  ASSERT_TRUE(set_tray_menu_labels(app, "Anzeigen", ""));

  // The icon is found by its fixed id. The cast to the headless type is needed to call describe.
  auto icon = std::dynamic_pointer_cast<platform::HeadlessTrayIcon>(app.tray_by_id("brelto-tray"));
  ASSERT_NE(icon, nullptr);
  const json::Value tray = icon->describe();
  EXPECT_EQ(tray["id"], "brelto-tray");
  EXPECT_EQ(tray["tooltip"], "brelto");
  EXPECT_EQ(tray["menu_on_left_click"], false);
  EXPECT_EQ(tray["has_icon"], false);
  EXPECT_EQ(tray["menu"], json::Value::parse(R"([{"id":"tray-show-window","label":"Anzeigen","enabled":true,"accelerator":null},
                                                {"id":"tray-quit","label":"","enabled":true,"accelerator":null}])"));
  // Each successful labelling logs once, with both labels inside the parentheses, empty ones
  // included.
  EXPECT_EQ(logs.messages("brelto_lib::tray"),
            (std::vector<std::string>{"Tray menu labelled (Show brelto / Quit)", "Tray menu labelled (Anzeigen / )"}));
}

TEST(Tray, WithoutANotificationAreaTheFlagStaysAsItWas) {
  TRAY_READY.store(false);
  test_support::BareApp app;
  auto labelled = set_tray_menu_labels(app, "Show", "Quit");
  ASSERT_FALSE(labelled);
  // rfind at position 0 acts as a starts-with check on the error text.
  EXPECT_EQ(labelled.error().rfind("Failed to create the tray icon: ", 0), 0u) << labelled.error();
  EXPECT_FALSE(TRAY_READY.load());
}

}  // namespace
}  // namespace brelto::tray
