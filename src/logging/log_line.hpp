#pragma once
// The text layout of the log file: its lines and its rotated file names.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "log/log.hpp"

namespace brelto::logging {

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

// The most a line carries of a record's message and of its target; the
// rest is cut off, with cut_marker() saying how much.
inline constexpr std::size_t kMaxLogMessageBytes = 64 * 1024;
inline constexpr std::size_t kMaxLogTargetBytes = 256;

// `text` fit for one log line: control characters (C0, DEL, C1) written as
// escapes (\n, \r, \t, otherwise \u001b and the like), UTF-8 kept as it
// is, at most `limit` bytes, then the cut mark when something was left out.
// Nothing a record holds (a page's message, a path) can start a line of its
// own or send raw escape sequences to a terminal.
std::string log_line_value(std::string_view text, std::size_t limit);

// "[YYYY-MM-DD][HH:MM:SS][LEVEL][target] message\n", target and message
// through log_line_value().
std::string format_log_line(const LocalTime& at, log::Level level, std::string_view target,
                            std::string_view message);

// "brelto_YYYY-MM-DD_HH-MM-SS.log".
std::string rotated_log_file_name(const LocalTime& at);

}  // namespace brelto::logging
