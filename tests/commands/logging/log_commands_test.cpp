// The page's logging commands: switching the level and the page's own lines.

#include "commands/logging/log_commands.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "log/log.hpp"
#include "logging/logging_test_support.hpp"

namespace brelto::commands {
namespace {

using logging::LogStatus;
using logging::testing::LoggingSetup;

// Each case: the text given, the global level it should produce, and the status echoed back.
TEST_F(LoggingSetup, ApplyLogSettingsSwitchesTheLevelAndEchoesTheText) {
  start({});
  struct Case {
    bool enabled;
    const char* level;
    log::Level global;
  };
  // The level text is trimmed and matched without regard to case. Disabled logging and unknown or
  // empty text all give Off.
  const Case cases[] = {
      {true, " Debug ", log::Level::Debug},
      {true, "WARN", log::Level::Warn},
      {false, "info", log::Level::Off},
      {true, "verbose", log::Level::Off},
      {true, "", log::Level::Off},
  };
  for (const Case& c : cases) {
    const LogStatus status = commands::apply_log_settings(c.enabled, c.level);
    EXPECT_EQ(log::global_level(), c.global) << '"' << c.level << '"';
    EXPECT_EQ(status.enabled, c.enabled) << '"' << c.level << '"';
    // The reply echoes the level text as given, spaces included.
    EXPECT_EQ(status.level, c.level);
    // The status reports the install log folder and says it is in use.
    EXPECT_EQ(status.directory, install_logs.string());
    EXPECT_TRUE(status.using_install_dir);
  }
}

TEST_F(LoggingSetup, FrontendLinesFollowTheirLevelAndTarget) {
  start({});
  // Lines default to the "webview" target, and the message text is written untrimmed.
  commands::write_frontend_log("info", "page ready", std::nullopt);
  commands::write_frontend_log("ERROR", "  kept as is ", std::string("editor"));
  // Before any settings are applied, a trace line is written, so the level left by start({}) lets
  // it through.
  commands::write_frontend_log("trace", "at trace", std::nullopt);
  // An unknown level name is dropped.
  commands::write_frontend_log("loud", "unknown level", std::nullopt);
  commands::apply_log_settings(true, "debug");
  // At Debug, a Trace line is dropped and a Debug line is kept.
  commands::write_frontend_log("Trace", "above debug", std::nullopt);
  commands::write_frontend_log("Debug", "at debug", std::nullopt);
  // Disabling sets Off, so even the error line is dropped.
  commands::apply_log_settings(false, "trace");
  commands::write_frontend_log("error", "switched off", std::nullopt);

  EXPECT_EQ(install_log_lines(), (std::vector<std::string>{
                                     "[INFO][webview] page ready",
                                     "[ERROR][editor]   kept as is ",
                                     "[TRACE][webview] at trace",
                                     "[DEBUG][webview] at debug",
                                 }));
}

}  // namespace
}  // namespace brelto::commands
