#pragma once
// The text layout of the log file: its lines and its rotated file names.

#include <chrono>
#include <string>
#include <string_view>

#include "log/log.hpp"

namespace brelto::shell::logging {

// A wall-clock time broken down in the local time zone.
struct LocalTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Local time of `at`; UTC when the local offset cannot be determined.
LocalTime local_time(std::chrono::system_clock::time_point at);

// "[YYYY-MM-DD][HH:MM:SS][LEVEL][target] message\n".
std::string format_log_line(const LocalTime& at, log::Level level, std::string_view target,
                            std::string_view message);

// "brelto_YYYY-MM-DD_HH-MM-SS.log".
std::string rotated_log_file_name(const LocalTime& at);

}  // namespace brelto::shell::logging
