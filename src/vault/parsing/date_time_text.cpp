/*
 * Parses date-time texts into Unix seconds by hand. fixed_digits, short_digits and expect advance
 * one shared cursor and return none at the first mismatch, so each parser stops as soon as a field
 * fails. The fields go into a WallTime, which checks ranges, including February in leap years, and
 * converts to seconds through days_from_civil. RFC 3339 texts subtract their written offset. Local
 * wall times are resolved by asking localtime_r for the zone offset near the instant.
 */
#include "vault/parsing/date_time_text.hpp"

#include <time.h>

#include <array>
#include <cstddef>

namespace brelto::vault::detail {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

// Reads `count` ASCII digits at `at`, advancing it.
std::optional<unsigned> fixed_digits(std::string_view text, std::size_t& at, std::size_t count) {
  // The bounds check comes before any read, and the cursor moves only on success, so a failed read
  // leaves `at` unchanged.
  if (at + count > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return std::nullopt;
    // Every call here reads at most four digits, so `value` stays far below unsigned overflow.
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  at += count;
  return value;
}

// Reads one or two ASCII digits at `at`.
std::optional<unsigned> short_digits(std::string_view text, std::size_t& at) {
  const auto one = fixed_digits(text, at, 1);
  if (!one) return std::nullopt;
  // The second digit is read through a copy of the cursor, so when it is missing `at` stays just
  // after the first digit: "7-" reads 7, while "07" and "12" read two digits.
  std::size_t probe = at;
  if (const auto two = fixed_digits(text, probe, 1)) {
    at = probe;
    return *one * 10 + *two;
  }
  return one;
}

bool expect(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

bool is_leap_year(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned days_in_month(unsigned year, unsigned month) {
  constexpr std::array<unsigned, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // `month` must already be 1..12 because kDays[month - 1] is unchecked; valid() only reaches this
  // call once its month test has passed.
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

struct WallTime {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

  bool valid() const {
    return month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month) && hour <= 23 &&
           minute <= 59 && second <= 59;
  }
  // Seconds since 1970 of this wall time read as UTC.
  std::int64_t as_utc_seconds() const {
    // For example, 1970-01-02 00:00:01 gives 1 * 86400 + 1 = 86401.
    return days_from_civil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
  }
};

// The local offset from UTC in effect at `instant`, when the platform knows
// one.
std::optional<long> local_offset_at(std::int64_t instant) {
  const auto seconds = static_cast<time_t>(instant);
  struct tm local {};
  if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
  // tm_gmtoff is seconds east of UTC, so a zone at UTC+2 gives 7200.
  return local.tm_gmtoff;
}

}  // namespace

std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // Howard Hinnant's algorithm: eras of 400 years starting in March.
  year -= month <= 2 ? 1 : 0;
  // This is floor division for negative years: year -1 gives era -1, not 0.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  // March becomes month 0 and February month 11, so a leap day falls at the end of the counted
  // year.
  const unsigned shifted_month = month > 2 ? month - 3 : month + 9;
  const unsigned day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // Trace for 1970-01-01: year 1969, era 4, year_of_era 369, shifted_month 10, day_of_year 306,
  // day_of_era 135080. Then 4 * 146097 + 135080 = 719468, which minus 719468 gives 0.
  return era * 146'097 + static_cast<std::int64_t>(day_of_era) - 719'468;
}

std::optional<std::int64_t> parse_rfc3339_seconds(std::string_view text) {
  std::size_t at = 0;
  WallTime wall;
  const auto year = fixed_digits(text, at, 4);
  if (!year || !expect(text, at, '-')) return std::nullopt;
  const auto month = fixed_digits(text, at, 2);
  if (!month || !expect(text, at, '-')) return std::nullopt;
  const auto day = fixed_digits(text, at, 2);
  // The separator between date and time may be T, t or a space; the next line steps past it.
  if (!day || at >= text.size() || (text[at] != 'T' && text[at] != 't' && text[at] != ' ')) return std::nullopt;
  ++at;
  const auto hour = fixed_digits(text, at, 2);
  if (!hour || !expect(text, at, ':')) return std::nullopt;
  const auto minute = fixed_digits(text, at, 2);
  if (!minute || !expect(text, at, ':')) return std::nullopt;
  auto second = fixed_digits(text, at, 2);
  if (!second) return std::nullopt;
  if (*second == 60) second = 59;  // a leap second counts as the second before it
  wall = WallTime{*year, *month, *day, *hour, *minute, *second};
  // All range checks run together, so 2023-02-29 and 24:00:00 both return none here.
  if (!wall.valid()) return std::nullopt;

  // A fraction needs at least one digit, but its value is discarded, so the result is in whole
  // seconds.
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t digits_start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == digits_start) return std::nullopt;
  }

  const std::string_view offset = text.substr(at);
  // The offset must be the whole rest of the text, so any trailing character after Z makes the
  // parse fail.
  if (offset == "Z" || offset == "z") return wall.as_utc_seconds();
  int sign = 0;
  std::size_t sign_length = 1;
  if (offset.starts_with('+')) {
    sign = 1;
  } else if (offset.starts_with('-')) {
    sign = -1;
  } else if (offset.starts_with("\xE2\x88\x92")) {  // U+2212 MINUS SIGN
    sign = -1;
    // U+2212 takes three bytes in UTF-8, so the offset digits start after them.
    sign_length = 3;
  } else {
    return std::nullopt;
  }
  std::size_t offset_at = sign_length;
  const auto offset_hours = fixed_digits(offset, offset_at, 2);
  if (!offset_hours || !expect(offset, offset_at, ':')) return std::nullopt;
  const auto offset_minutes = fixed_digits(offset, offset_at, 2);
  if (!offset_minutes || offset_at != offset.size() || *offset_hours > 23 || *offset_minutes > 59) {
    return std::nullopt;
  }
  const std::int64_t offset_seconds = sign * static_cast<std::int64_t>(*offset_hours * 3600 + *offset_minutes * 60);
  // The written offset is subtracted: 2000-01-01T12:00:00+02:00 gives the seconds of 10:00 UTC.
  return wall.as_utc_seconds() - offset_seconds;
}

std::optional<std::int64_t> parse_local_date_time_seconds(std::string_view text) {
  std::size_t at = 0;
  const auto year = fixed_digits(text, at, 4);
  if (!year || !expect(text, at, '-')) return std::nullopt;
  const auto month = short_digits(text, at);
  if (!month || !expect(text, at, '-')) return std::nullopt;
  const auto day = short_digits(text, at);
  // Exactly one space must follow the date; the loop below then skips any further spaces.
  if (!day || !expect(text, at, ' ')) return std::nullopt;
  while (at < text.size() && text[at] == ' ') ++at;
  const auto hour = short_digits(text, at);
  if (!hour || !expect(text, at, ':')) return std::nullopt;
  const auto minute = short_digits(text, at);
  if (!minute || !expect(text, at, ':')) return std::nullopt;
  const auto second = short_digits(text, at);
  // Requiring the cursor to reach the end rejects trailing text, such as a fraction or an offset.
  if (!second || at != text.size()) return std::nullopt;
  const WallTime wall{*year, *month, *day, *hour, *minute, *second};
  if (!wall.valid()) return std::nullopt;

  // The wall time read as UTC, minus each offset in effect within a day of
  // it, is a candidate; it names the wall time when that offset is the one
  // in effect at the candidate. A gap leaves no candidate, a repeated hour
  // two.
  const std::int64_t naive = wall.as_utc_seconds();
  std::optional<std::int64_t> found;
  std::array<long, 3> tried{};
  std::size_t tried_count = 0;
  // Probing a day on each side catches the offsets before and after a nearby transition. Offsets
  // already tried are skipped, so at most three candidates are checked.
  for (const std::int64_t probe : {naive - kSecondsPerDay, naive, naive + kSecondsPerDay}) {
    const auto offset = local_offset_at(probe);
    // If the platform gives no offset for a probe, the whole parse fails instead of guessing.
    if (!offset) return std::nullopt;
    bool seen = false;
    for (std::size_t i = 0; i < tried_count; ++i) seen = seen || tried[i] == *offset;
    if (seen) continue;
    tried[tried_count++] = *offset;
    const std::int64_t candidate = naive - *offset;
    if (local_offset_at(candidate) != offset) continue;
    // Two different candidates mean the wall time is ambiguous, so none is returned rather than
    // either instant.
    if (found && *found != candidate) return std::nullopt;
    found = candidate;
  }
  // In a gap, `found` was never set, so none is returned.
  return found;
}

}  // namespace brelto::vault::detail
