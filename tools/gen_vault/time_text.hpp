#pragma once
// Times as frontmatter writes them, computed from Unix seconds by calendar
// arithmetic alone, so that the machine's time zone never reaches a vault.

#include <cstdint>
#include <string>

namespace brelto::gen_vault {

// Every time a vault holds falls between these two instants.
inline constexpr std::int64_t kFirstInstant = 1'546'300'800;  // 2019-01-01T00:00:00Z
inline constexpr std::int64_t kLastInstant = 1'751'241'600;   // 2025-06-30T00:00:00Z
inline constexpr std::int64_t kDay = 86'400;

// "2024-03-05T14:30:00+01:00" for the wall-clock time at `offset_minutes`
// east of UTC; "2024-03-05T13:30:00Z" when `utc_z` is set.
std::string rfc3339_text(std::int64_t unix_seconds, int offset_minutes, bool utc_z = false);
// "2024-03-05 14:30:00": the wall-clock time of `unix_seconds` read as UTC,
// without an offset (the form a note gets from other tools).
std::string wall_clock_text(std::int64_t unix_seconds);
// "2024-03-05".
std::string date_text(std::int64_t unix_seconds);
// The year of `unix_seconds` in UTC.
int year_of(std::int64_t unix_seconds);

}  // namespace brelto::gen_vault
