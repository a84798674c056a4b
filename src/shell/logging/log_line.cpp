/*
 * Breaks a clock time into local calendar fields and formats those fields as zero-padded log lines
 * and rotated log file names.
 */
#include "shell/logging/log_line.hpp"

#include <ctime>

#include <fmt/format.h>

namespace brelto::shell::logging {

LocalTime local_time(std::chrono::system_clock::time_point at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm parts{};
  // If localtime_r fails, gmtime_r is tried. If both fail, the default LocalTime is returned:
  // 1970-01-01 00:00:00.
  if (::localtime_r(&seconds, &parts) == nullptr && ::gmtime_r(&seconds, &parts) == nullptr) return {};
  // std::tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 become year 2024
  // and month 1.
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

std::string format_log_line(const LocalTime& at, log::Level level, std::string_view target,
                            std::string_view message) {
  // Every field is zero-padded to a fixed width, so 9:05:07 prints as "09:05:07".
  return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}\n", at.year, at.month, at.day, at.hour,
                     at.minute, at.second, log::level_label(level), target, message);
}

std::string rotated_log_file_name(const LocalTime& at) {
  return fmt::format("brelto_{:04}-{:02}-{:02}_{:02}-{:02}-{:02}.log", at.year, at.month, at.day, at.hour,
                     at.minute, at.second);
}

}  // namespace brelto::shell::logging
