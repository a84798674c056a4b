// Note dates: RFC 3339 texts, local wall-clock times with the daylight-
// saving gap and overlap, and which frontmatter values are read.

#include <gtest/gtest.h>

#include "support/scoped_time_zone.hpp"

#include <stdlib.h>
#include <time.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vault/parsing/note_dates.hpp"
#include "vault/parsing/note_parts.hpp"

namespace brelto::vault {
namespace {

using ::brelto::test_support::ScopedTimeZone;

using Seconds = std::optional<std::uint64_t>;

// The offset is subtracted from the local time. For example, +01:00 takes 1709649000 - 3600 =
// 1709645400, and the U+2212 sign counts as a minus. Fractions are truncated, and a leap second 60
// reads as 59. Surrounding white space, ideographic space included, is trimmed. Times before the
// epoch clamp to 0, and an offset without a colon is refused.
TEST(ParseNoteDate, ReadsRfc3339Texts) {
  const std::pair<std::string_view, Seconds> cases[] = {
      {"2024-03-05T14:30:00Z", 1709649000},
      {"2024-03-05T14:30:00+01:00", 1709645400},
      {"2024-03-05 14:30:00+01:00", 1709645400},
      {"2024-03-05t14:30:00z", 1709649000},
      {"2024-03-05T14:30:00-05:30", 1709649000 + 5 * 3600 + 1800},
      {"2024-03-05T14:30:00\u221201:00", 1709652600},
      {"2025-03-14T09:26:53+01:00", 1741940813},
      {"2024-03-05T14:30:00.999Z", 1709649000},
      {"2024-06-30T23:59:60Z", 1719791999},
      {"2024-02-29T00:00:00Z", 1709164800},
      {"  2024-03-05T14:30:00Z \u3000", 1709649000},
      {"1970-01-01T00:00:00Z", 0},
      {"1969-12-31T23:59:59Z", 0},
      {"0001-01-01T00:00:00Z", 0},
      {"1970-01-01T00:30:00+01:00", 0},
      {"9999-12-31T23:59:59Z", 253402300799},
      {"2024-03-05T14:30:00+0100", std::nullopt},
      {"2024-02-30T10:00:00Z", std::nullopt},
      {"2023-02-29T10:00:00Z", std::nullopt},
      {"2024-03-05T24:00:00Z", std::nullopt},
      {"2024-03-05T14:60:00Z", std::nullopt},
      {"2024-03-05T14:30:61Z", std::nullopt},
      {"2024-03-05T14:30:00+24:00", std::nullopt},
      {"2024-03-05T14:30:00+01:60", std::nullopt},
      {"2024-03-05T14:30:00.Z", std::nullopt},
      {"2024-03-05T14:30:00Z ok", std::nullopt},
      {"2024-03-05", std::nullopt},
      {"2024-03-05T14:30:00", std::nullopt},
      {"2024-3-05T14:30:00Z", std::nullopt},
      {"1709649000", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
      {" \t", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse_note_date(text), expected) << text;
  }
  // An absent value gives no date.
  EXPECT_EQ(parse_note_date(std::nullopt), std::nullopt);
}

// With a space and no offset, the time is read in the local zone. Single-digit month, day and hour
// are accepted. Seconds are required, fractions are refused and a T without an offset is refused.
TEST(ParseNoteDate, ReadsOffsetlessTimesInTheLocalZone) {
  ScopedTimeZone zone("Europe/Berlin");  // one hour ahead of UTC in March
  const std::pair<std::string_view, Seconds> cases[] = {
      {"2024-03-05 14:30:00", 1709645400},
      {"2024-3-5 14:30:00", 1709645400},
      {"2024-03-05  4:30:00", 1709645400 - 10 * 3600},
      {"2024-07-01 12:00:00", 1719828000},  // summer time, two hours ahead
      {"2024-03-05 14:30", std::nullopt},
      {"2024-03-05 14:30:00.5", std::nullopt},
      {"2024-03-05T14:30:00", std::nullopt},
      {"2024-02-30 14:30:00", std::nullopt},
      {"1969-12-31 23:00:00", 0},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse_note_date(text), expected) << text;
  }
}

// A local time in the skipped hour, or one that occurs twice, is refused, while its neighbours are
// read. In the spring cases, 01:59:59 and 03:00:00 are one second apart (1711846799, 1711846800).
// In the autumn cases they are 7201 seconds apart because the repeated hour lies between them.
TEST(ParseNoteDate, RefusesLocalTimesInADaylightSavingGapOrOverlap) {
  const struct {
    const char* zone;
    std::string_view text;
    Seconds expected;
  } cases[] = {
      // Berlin: 2024-03-31 02:00 -> 03:00, 2024-10-27 03:00 -> 02:00.
      {"Europe/Berlin", "2024-03-31 02:30:00", std::nullopt},
      {"Europe/Berlin", "2024-03-31 01:59:59", 1711846799},
      {"Europe/Berlin", "2024-03-31 03:00:00", 1711846800},
      {"Europe/Berlin", "2024-10-27 02:30:00", std::nullopt},
      {"Europe/Berlin", "2024-10-27 01:59:59", 1729987199},
      {"Europe/Berlin", "2024-10-27 03:00:00", 1729994400},
      // New York: 2024-03-10 02:00 -> 03:00, 2024-11-03 02:00 -> 01:00.
      {"America/New_York", "2024-03-10 02:15:00", std::nullopt},
      {"America/New_York", "2024-03-10 03:15:00", 1710054900},
      {"America/New_York", "2024-11-03 01:30:00", std::nullopt},
      {"America/New_York", "2024-11-03 02:30:00", 1730619000},
      // RFC 3339 texts carry their offset and do not depend on the zone.
      {"America/New_York", "2024-11-03T01:30:00-04:00", 1730611800},
  };
  for (const auto& c : cases) {
    ScopedTimeZone zone(c.zone);
    EXPECT_EQ(parse_note_date(c.text), c.expected) << c.zone << " " << c.text;
  }
}

// Splits the note into its parts and reads the dates from them.
NoteDates dates_of(std::string_view text) { return note_dates(read_note_parts(text)); }

// Only the exact lowercase keys _date and _modified are read, and only when their value is text.
// An integer, a list or a boolean gives nothing.
TEST(NoteDates, ReadsTextValuesOfTheExactKeys) {
  const struct {
    std::string_view text;
    NoteDates expected;
  } cases[] = {
      {"---\n_date: \"2024-03-05T14:30:00Z\"\n_modified: 2025-03-14T09:26:53+01:00\n---\n",
       {1709649000, 1741940813}},
      {"---\n_date: 1709649000\n---\n", {}},
      {"---\n_Date: \"2024-03-05T14:30:00Z\"\n---\n", {}},
      {"---\n _date: \"2024-03-05T14:30:00Z\"\n---\n", {1709649000, std::nullopt}},  // block trimmed as a whole
      {"---\n_date: [\"2024-03-05T14:30:00Z\"]\n_modified: true\n---\n", {}},
      {"---\n_date: 2024-03-05T14:30:00Z\nbad: a: b\n_modified: '2025-03-14T09:26:53+01:00'\n---\n",
       {1709649000, 1741940813}},  // not YAML: the line scanner reads both
      {"---\n_date: 2024-03-05T14:30:00Z\n", {}},  // unclosed
      {"_date: 2024-03-05T14:30:00Z\n", {}},       // no block
      {"---\ntitle: x\n---\n", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dates_of(c.text), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace brelto::vault
