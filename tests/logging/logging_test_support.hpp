#pragma once
// Log file reading for the logging tests, and the fixture that sets logging
// up afresh for each test.

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/logging/log_commands.hpp"
#include "log/log.hpp"
#include "logging/log_state.hpp"
#include "logging/setup_logging.hpp"
#include "support/temp_folder.hpp"

namespace brelto::logging::testing {

using test_support::read_text_file;
using test_support::TempFolder;
using test_support::write_text_file;

// The lines of a log file without their "[date][time]" stamp.
inline std::vector<std::string> unstamped_lines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::istringstream text(read_text_file(file));
  constexpr std::size_t kStamp = sizeof("[YYYY-MM-DD][HH:MM:SS]") - 1;
  for (std::string line; std::getline(text, line);) lines.push_back(line.size() > kStamp ? line.substr(kStamp) : line);
  return lines;
}

inline std::vector<std::string> folder_entries(const std::filesystem::path& folder) { return test_support::names_in(folder); }

// Logging is process-wide: every test sets it up afresh and leaves it off.
class LoggingSetup : public ::testing::Test {
 protected:
  TempFolder tmp{"brelto-logging"};
  std::filesystem::path exe_dir = tmp.path() / "app";
  std::filesystem::path app_log_dir = tmp.path() / "user-logs";
  std::filesystem::path install_logs = exe_dir / "logs";

  void SetUp() override { std::filesystem::create_directory(exe_dir); }
  void TearDown() override {
    log::install_sink(nullptr);
    log::set_global_level(log::Level::Off);
  }

  LogStatus start(LoggingSettings settings) {
    EXPECT_TRUE(setup_logging(settings, {exe_dir, app_log_dir}));
    return commands::get_log_status();
  }
  std::vector<std::string> install_log_lines() const { return unstamped_lines(install_logs / "brelto.log"); }
};

}  // namespace brelto::logging::testing
