/*
 * Tests how logging starts: which folder the log goes to, how the start level is read from the
 * setting, and which records the level and per-library caps let through. It also tests how level
 * text is parsed. Each TEST_F shares process-wide logging state through the LoggingSetup fixture,
 * so every setup_logging, apply_log_settings and log call inside one test acts on the state the
 * earlier calls left. The last test reads the state's defaults in a re-run child process.
 */
#include "logging/setup_logging.hpp"

#include <gtest/gtest.h>

#include "commands/logging/log_commands.hpp"
#include "log/log.hpp"
#include "logging/log_levels.hpp"
#include "logging/log_state.hpp"
#include "logging_test_support.hpp"

namespace brelto::logging {
namespace {

namespace fs = std::filesystem;
using testing::LoggingSetup;
using testing::unstamped_lines;
using testing::write_text_file;

TEST_F(LoggingSetup, FolderBesideTheExecutableComesFirst) {
  // Empty settings turn logging on at trace and use the folder beside the executable. The app log
  // folder is then never created.
  const LogStatus status = start({});
  EXPECT_TRUE(status.enabled);
  EXPECT_EQ(status.level, "trace");
  EXPECT_EQ(status.directory, install_logs.string());
  EXPECT_TRUE(status.using_install_dir);
  EXPECT_EQ(log::global_level(), log::Level::Trace);
  EXPECT_FALSE(fs::exists(app_log_dir));
}

TEST_F(LoggingSetup, UnusableFolderBesideTheExecutableFallsBackToTheAppLogFolder) {
  // A plain file where the logs folder would go makes the install folder unusable.
  write_text_file(install_logs, "not a folder");
  const LogStatus status = start({true, "warn"});
  EXPECT_EQ(status.directory, app_log_dir.string());
  EXPECT_FALSE(status.using_install_dir);
  log::warn("brelto_lib::vault", "kept");
  EXPECT_EQ(unstamped_lines(app_log_dir / "brelto.log"), std::vector<std::string>{"[WARN][brelto_lib::vault] kept"});

  // With no executable folder given, the app log folder is taken at once.
  ASSERT_TRUE(setup_logging({}, {std::nullopt, app_log_dir}));
  EXPECT_EQ(commands::get_log_status().directory, app_log_dir.string());
}

TEST_F(LoggingSetup, WithoutAnyFolderNothingIsEverWritten) {
  write_text_file(install_logs, "not a folder");
  // A file named blocked makes the app log path beneath it impossible to create. Neither folder
  // can be used, yet setup still reports success.
  write_text_file(tmp.path() / "blocked", "");
  ASSERT_TRUE(setup_logging({true, "info"}, {exe_dir, tmp.path() / "blocked" / "logs"}));
  const LogStatus status = commands::get_log_status();
  // Without a folder, the status reports disabled even though the setting asked for logging. The
  // requested level is still kept.
  EXPECT_FALSE(status.enabled);
  EXPECT_EQ(status.level, "info");
  EXPECT_EQ(status.directory, "");
  EXPECT_FALSE(status.using_install_dir);

  // Raising the settings marks logging enabled, but with no directory the records below go
  // nowhere.
  const LogStatus raised = commands::apply_log_settings(true, "trace");
  EXPECT_TRUE(raised.enabled);
  EXPECT_EQ(raised.directory, "");
  log::error("brelto_lib::vault", "dropped");
  commands::write_frontend_log("error", "dropped", std::nullopt);
  // Only the two entries this test made exist, so no log file or folder appeared anywhere.
  EXPECT_EQ(testing::folder_entries(tmp.path()), (std::vector<std::string>{"app", "blocked"}));
}

TEST_F(LoggingSetup, StartsDisabledWithoutCreatingTheFile) {
  const LogStatus status = start({false, "info"});
  EXPECT_FALSE(status.enabled);
  EXPECT_EQ(status.level, "info");
  EXPECT_EQ(status.directory, install_logs.string());
  // The folder is created at start even while logging is disabled; only the file waits until
  // something is written.
  EXPECT_TRUE(fs::is_directory(install_logs));

  log::error("brelto_lib::vault", "dropped");
  commands::write_frontend_log("error", "dropped", std::nullopt);
  EXPECT_TRUE(fs::is_empty(install_logs));

  commands::apply_log_settings(true, "info");
  log::info("brelto_lib::vault", "now on");
  EXPECT_EQ(install_log_lines(), std::vector<std::string>{"[INFO][brelto_lib::vault] now on"});
}

TEST_F(LoggingSetup, StartLevelIsTheSettingOnlyWhenExactlyALevelName) {
  struct Case {
    std::optional<std::string> setting;
    const char* level;
    log::Level global;
  };
  // Only an exact lowercase level name sets the level; other casing, spaces, unknown words or no
  // setting fall back to trace. This is stricter than parse_log_level below.
  const Case cases[] = {
      {std::nullopt, "trace", log::Level::Trace}, {"error", "error", log::Level::Error},
      {"warn", "warn", log::Level::Warn},         {"info", "info", log::Level::Info},
      {"debug", "debug", log::Level::Debug},      {"Debug", "trace", log::Level::Trace},
      {" info", "trace", log::Level::Trace},      {"verbose", "trace", log::Level::Trace},
  };
  for (const Case& c : cases) {
    // Each pass calls setup_logging again within one test, so a later setup must replace the
    // earlier one's level.
    EXPECT_EQ(start({std::nullopt, c.setting}).level, c.level) << c.level;
    EXPECT_EQ(log::global_level(), c.global) << c.level;
  }
}

TEST_F(LoggingSetup, LevelsAndLibraryCapsDecideWhatIsWritten) {
  start({true, "debug"});
  struct Record {
    log::Level level;
    const char* target;
    bool written;
  };
  // At debug, library targets keep debug and drop trace. Some platform modules are capped above
  // debug: http and its children, window, webview, file_watcher and io. The paths module is not
  // capped, and io still writes warn.
  const Record records[] = {
      {log::Level::Debug, "brelto_lib::vault::parsing", true},
      {log::Level::Trace, "brelto_lib::vault::parsing", false},
      {log::Level::Info, "brelto_platform::http", true},
      {log::Level::Debug, "brelto_platform::http::client", false},
      {log::Level::Debug, "brelto_platform::window", false},
      {log::Level::Debug, "brelto_platform::webview", false},
      {log::Level::Debug, "brelto_platform::file_watcher", false},
      {log::Level::Debug, "brelto_platform::io", false},
      {log::Level::Debug, "brelto_platform::paths", true},
      {log::Level::Warn, "brelto_platform::io", true},
  };
  std::vector<std::string> expected;
  for (const Record& r : records) {
    // Each record logs its own target and label, so the expected line can be rebuilt with
    // positional arguments: the label once, then the target twice.
    log::log(r.level, r.target, "{} at {}", r.target, log::level_label(r.level));
    if (r.written) expected.push_back(fmt::format("[{0}][{1}] {1} at {0}", log::level_label(r.level), r.target));
  }
  EXPECT_EQ(install_log_lines(), expected);

  // Raising to trace lets the library record through while the capped webview debug record is
  // still dropped, so the trace line stays last.
  commands::apply_log_settings(true, "trace");
  log::trace("brelto_lib::vault", "now at trace");
  log::debug("brelto_platform::webview", "still capped");
  EXPECT_EQ(install_log_lines().back(), "[TRACE][brelto_lib::vault] now at trace");
}

// Unlike the start setting, this parse trims whitespace, including no-break and ideographic
// spaces, and ignores case. Unknown words, inner spaces and empty text all give Off.
TEST(LogLevels, ParseTrimsAndIgnoresLetterCase) {
  struct Case {
    const char* text;
    log::Level level;
  };
  const Case cases[] = {
      {"error", log::Level::Error}, {"warn", log::Level::Warn},       {"info", log::Level::Info},
      {"debug", log::Level::Debug}, {" Trace\t", log::Level::Trace},  {"\u00a0INFO\u3000", log::Level::Info},
      {"warning", log::Level::Off}, {"off", log::Level::Off},         {"", log::Level::Off},
      {"in fo", log::Level::Off},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_log_level(c.text), c.level) << '"' << c.text << '"';
}

// Log state is created once per process, so its defaults are seen in a child.
TEST(LogStateDeathTest, DefaultsBeforeTheFirstStore) {
  // The threadsafe style re-runs the test binary for the child, so the child starts with no stored
  // log state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto fresh_process = [] {
    const LogStatus before = read_log_state();
    // Applying settings before any state is stored has no effect: the result stays disabled at
    // trace.
    const LogStatus after_apply = commands::apply_log_settings(true, "info");
    commands::write_frontend_log("error", "no state", std::nullopt);
    const bool ok = !before.enabled && before.level == "trace" && before.directory.empty() &&
                    !before.using_install_dir && !after_apply.enabled && after_apply.level == "trace";
    // The checks are folded into the exit code, which EXPECT_EXIT compares with 0.
    std::exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(fresh_process(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brelto::logging
