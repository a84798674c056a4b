/*
 * Parses and prints RFC 3339 date-times by hand. parse_rfc3339 reads fixed positions for the date
 * and time, then an optional fraction and a required offset; page_date_text writes a DateTime back
 * out for display. DateTime keeps the fields as written in their own offset, and utc_seconds
 * converts them to a UTC count when two times are compared.
 */
#include "app_updater/update_time.hpp"

#include <cstdlib>
#include <fmt/core.h>

#include "base/text.hpp"
#include "vault/parsing/date_time_text.hpp"

namespace brelto::app_updater {

namespace {

bool leap_year(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(std::int64_t y, int m) {
  // Indexed by month 1–12, so callers must check the month first.
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap_year(y) ? 29 : kDays[m - 1];
}

// Exactly `count` digits at `at`.
std::optional<int> digits_at(std::string_view text, std::size_t at, std::size_t count) {
  // Success also guarantees the text is long enough for these digits, which lets callers index the
  // separators between them.
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!is_ascii_digit(text[i])) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::int64_t DateTime::utc_seconds() const {
  // Local time minus the offset is UTC: 08:30 at +02:00 has offset_seconds 7200 and so counts as
  // 06:30Z.
  return vault::detail::days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 + minute * 60 + second - offset_seconds;
}

bool DateTime::earlier_than(const DateTime& other) const {
  const auto mine = utc_seconds();
  const auto theirs = other.utc_seconds();
  if (mine != theirs) return mine < theirs;
  // Equal seconds fall back to the fraction, so .5 is later than .25 of the same second.
  return nanosecond < other.nanosecond;
}

std::optional<DateTime> parse_rfc3339(std::string_view text) {
  DateTime time;
  auto year = digits_at(text, 0, 4);
  auto month = digits_at(text, 5, 2);
  auto day = digits_at(text, 8, 2);
  auto hour = digits_at(text, 11, 2);
  auto minute = digits_at(text, 14, 2);
  auto second = digits_at(text, 17, 2);
  // All six fields present means the text has at least 19 characters, so the separator checks
  // below stay in range.
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') ||
      text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  time.year = *year;
  time.month = *month;
  time.day = *day;
  time.hour = *hour;
  time.minute = *minute;
  time.second = *second;
  // The month is range-checked before days_in_month runs, so its table is never indexed out of
  // range; February 29 passes only in leap years.
  if (time.month < 1 || time.month > 12 || time.day < 1 || time.day > days_in_month(time.year, time.month) ||
      time.hour > 23 || time.minute > 59 || time.second > 60) {
    return std::nullopt;
  }
  // A leap second counts as the last second of its minute.
  if (time.second == 60) time.second = 59;
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t start = at;
    std::uint32_t nanos = 0;
    std::size_t kept = 0;
    while (at < text.size() && is_ascii_digit(text[at])) {
      // Digits past the ninth are consumed but dropped, which truncates the fraction to
      // nanoseconds.
      if (kept < 9) {
        nanos = nanos * 10 + static_cast<std::uint32_t>(text[at] - '0');
        ++kept;
      }
      ++at;
    }
    // A '.' with no digit after it is refused.
    if (at == start) return std::nullopt;
    // Pads to nine digits: ".5" keeps 5 from one digit, and multiplying by 10^8 gives 500000000.
    for (; kept < 9; ++kept) nanos *= 10;
    time.nanosecond = nanos;
  }
  // An offset is required; text that ends after the seconds or the fraction is refused.
  if (at >= text.size()) return std::nullopt;
  if (text[at] == 'Z' || text[at] == 'z') {
    ++at;
  } else if (text[at] == '+' || text[at] == '-') {
    auto oh = digits_at(text, at + 1, 2);
    auto om = digits_at(text, at + 4, 2);
    // digits_at on the minutes proves the text reaches at+6, so text[at+3] is in range. An offset
    // of -05:30 gives -19800.
    if (!oh || !om || text[at + 3] != ':' || *oh > 23 || *om > 59) return std::nullopt;
    time.offset_seconds = (*oh * 3600 + *om * 60) * (text[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return std::nullopt;
  }
  // Anything after the offset makes the whole text unreadable.
  if (at != text.size()) return std::nullopt;
  return time;
}

std::string page_date_text(const DateTime& time) {
  std::string year;
  // Years past four digits get a '+', and negative years get a '-' with at least four digits.
  if (time.year > 9999) {
    year = fmt::format("+{}", time.year);
  } else if (time.year < 0) {
    year = fmt::format("-{:04}", -time.year);
  } else {
    year = fmt::format("{:04}", time.year);
  }
  // Zero nanoseconds prints as "0" and 500000000 as "5": trailing zeros are trimmed, but one digit
  // always stays.
  std::string nanos = fmt::format("{:09}", time.nanosecond);
  while (nanos.size() > 1 && nanos.back() == '0') nanos.pop_back();
  const int offset = std::abs(time.offset_seconds);
  // The hour is not zero-padded, and the offset is printed with seconds: -19800 comes out as
  // "-05:30:00".
  return fmt::format("{}-{:02}-{:02} {}:{:02}:{:02}.{} {}{:02}:{:02}:{:02}", year, time.month, time.day, time.hour,
                     time.minute, time.second, nanos, time.offset_seconds < 0 ? '-' : '+', offset / 3600,
                     offset / 60 % 60, offset % 60);
}

}  // namespace brelto::app_updater
