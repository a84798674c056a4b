#pragma once
// Date-time texts as Unix seconds: RFC 3339 with an offset, and wall-clock
// times in the platform's local zone.

#include <cstdint>
#include <optional>
#include <string_view>

namespace brelto::vault::detail {

// The whole text is "YYYY-MM-DD", "T"/"t"/" ", "hh:mm:ss", an optional
// fraction, then "Z"/"z" or a sign ("+", "-", U+2212) with "hh:mm".
std::optional<std::int64_t> parse_rfc3339_seconds(std::string_view text);

// The whole text is "Y-M-D h:m:s" (four-digit year, the other fields one or
// two digits, spaces between date and time) naming exactly one instant in
// the local zone.
std::optional<std::int64_t> parse_local_date_time_seconds(std::string_view text);

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

}  // namespace brelto::vault::detail
