/*
 * Turns Unix seconds into date and time text using integer calendar arithmetic alone.
 * civil_from_seconds splits seconds into a UTC date and clock time, and format_civil prints that
 * record with a chosen separator. The public functions pick the separator, shift by an offset or
 * append "Z", or cut the text down to a date or a year.
 */
#include "gen_vault/time_text.hpp"

#include <cstdio>

namespace brelto::gen_vault {

namespace {

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
  unsigned hour;
  unsigned minute;
  unsigned second;
};

// Rounds toward minus infinity, where C++ division truncates toward zero. For example,
// floor_div(-1, 86400) is -1, so a time before 1970 falls on the previous day.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Unix seconds to the proleptic Gregorian date and time in UTC.
Civil civil_from_seconds(std::int64_t unix_seconds) {
  const std::int64_t days = floor_div(unix_seconds, 86400);
  // Always 0 to 86399: for -1 it is 86399, which prints as 23:59:59.
  const std::int64_t rest = unix_seconds - days * 86400;
  // Counting from 0000-03-01 puts the leap day last in each year. For unix 0, z is 719468, era 4,
  // doe 135080, yoe 369, doy 306 and mp 10, which gives 1970-01-01.
  const std::int64_t z = days + 719468;
  const std::int64_t era = floor_div(z, 146097);
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
  return Civil{year,
               month,
               day,
               static_cast<unsigned>(rest / 3600),
               static_cast<unsigned>(rest % 3600 / 60),
               static_cast<unsigned>(rest % 60)};
}

std::string format_civil(const Civil& c, char separator) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u%c%02u:%02u:%02u", static_cast<long long>(c.year),
                c.month, c.day, separator, c.hour, c.minute, c.second);
  return buffer;
}

}  // namespace

std::string rfc3339_text(std::int64_t unix_seconds, int offset_minutes, bool utc_z) {
  if (utc_z) return format_civil(civil_from_seconds(unix_seconds), 'T') + "Z";
  // The offset is added before conversion, so 13:30Z at offset 60 prints 14:30 followed by
  // "+01:00".
  std::string text = format_civil(civil_from_seconds(unix_seconds + std::int64_t{offset_minutes} * 60), 'T');
  const int magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char offset[16];
  std::snprintf(offset, sizeof offset, "%c%02d:%02d", offset_minutes < 0 ? '-' : '+', magnitude / 60 % 100,
                magnitude % 60);
  return text + offset;
}

std::string wall_clock_text(std::int64_t unix_seconds) {
  return format_civil(civil_from_seconds(unix_seconds), ' ');
}

std::string date_text(std::int64_t unix_seconds) { return wall_clock_text(unix_seconds).substr(0, 10); }

int year_of(std::int64_t unix_seconds) { return static_cast<int>(civil_from_seconds(unix_seconds).year); }

}  // namespace brelto::gen_vault
