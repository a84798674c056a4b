#pragma once
// RFC 3339 date-times as release lists and update metadata carry them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brelto::app_updater {

struct DateTime {
  // As written, in its own offset.
  std::int64_t year = 0;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0;
  std::uint32_t nanosecond = 0;
  // Seconds east of UTC.
  int offset_seconds = 0;

  // The instant in UTC: seconds since 1970-01-01T00:00:00Z and the nanosecond.
  std::int64_t utc_seconds() const;
  bool earlier_than(const DateTime& other) const;
};

// "2025-06-01T08:30:00Z", "2025-06-01t08:30:00.5+02:00"; none otherwise.
std::optional<DateTime> parse_rfc3339(std::string_view text);

// The date the page is shown: "2025-06-01 8:30:00.0 +00:00:00" (the
// time's own offset, nanoseconds without trailing zeros).
std::string page_date_text(const DateTime& time);

}  // namespace brelto::app_updater
