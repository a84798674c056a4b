/*
 * Formats a SystemTime as UTC text in three forms, all built from one split into calendar date and
 * time of day. Records get an ISO 8601 time with the shortest exact fraction. Day files get a
 * plain date, and copy stamps get a compact form with milliseconds.
 */
#include "vault_doctor/time_forms.hpp"

#include <cstdint>

#include <fmt/core.h>

namespace brelto::vault_doctor {

namespace {

struct UtcParts {
  int year = 1970;
  unsigned month = 1;
  unsigned day = 1;
  std::int64_t hours = 0;
  std::int64_t minutes = 0;
  std::int64_t seconds = 0;
  std::int64_t nanos = 0;
};

UtcParts utc_parts(SystemTime at) {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<nanoseconds>(at.time_since_epoch());
  // Rounding down to whole days, not toward zero, keeps the time of day non-negative before the
  // epoch: one second before it becomes 1969-12-31 at 23:59:59.
  const auto day_start = floor<days>(since_epoch);
  const year_month_day date{sys_days{day_start}};
  auto rest = since_epoch - day_start;
  UtcParts parts;
  parts.year = static_cast<int>(date.year());
  parts.month = static_cast<unsigned>(date.month());
  parts.day = static_cast<unsigned>(date.day());
  parts.hours = duration_cast<hours>(rest).count();
  rest -= hours(parts.hours);
  parts.minutes = duration_cast<minutes>(rest).count();
  rest -= minutes(parts.minutes);
  parts.seconds = duration_cast<seconds>(rest).count();
  rest -= seconds(parts.seconds);
  parts.nanos = rest.count();
  return parts;
}

}  // namespace

std::string record_time_text(SystemTime at) {
  const UtcParts p = utc_parts(at);
  std::string fraction;
  // Picks 3, 6 or 9 digits by the finest non-zero unit. For example, 120000000 ns gives .120,
  // 120500000 gives .120500 and 1 gives .000000001. Zero gives no fraction at all.
  if (p.nanos % 1'000'000 == 0 && p.nanos != 0) {
    fraction = fmt::format(".{:03}", p.nanos / 1'000'000);
  } else if (p.nanos % 1'000 == 0 && p.nanos != 0) {
    fraction = fmt::format(".{:06}", p.nanos / 1'000);
  } else if (p.nanos != 0) {
    fraction = fmt::format(".{:09}", p.nanos);
  }
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}+00:00", p.year, p.month, p.day, p.hours, p.minutes,
                     p.seconds, fraction);
}

std::string day_file_text(SystemTime at) {
  const UtcParts p = utc_parts(at);
  return fmt::format("{:04}-{:02}-{:02}", p.year, p.month, p.day);
}

std::string copy_stamp_text(SystemTime at) {
  const UtcParts p = utc_parts(at);
  // Milliseconds are truncated, not rounded: 999999999 ns gives 999.
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}{:03}Z", p.year, p.month, p.day, p.hours, p.minutes, p.seconds,
                     p.nanos / 1'000'000);
}

}  // namespace brelto::vault_doctor
