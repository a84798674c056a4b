#include "note_file/local_time.hpp"

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "brelto-vault/note_file/note_file_test_support.hpp"
#include "support/scoped_time_zone.hpp"

namespace brelto::vault {
namespace {

// Sets TZ for the rest of the test. POSIX rule strings need no zone files.
class LocalTime : public ::testing::Test {
 protected:
  void zone(const char* tz) {
    zone_.reset();  // the zone before the test is the one to restore
    zone_.emplace(tz);
  }

 private:
  std::optional<test_support::ScopedTimeZone> zone_;
};

TEST_F(LocalTime, WritesTheOffsetOfTheZoneAtThatInstant) {
  struct Case {
    const char* tz;
    std::time_t at;
    std::string expected;
  };
  const char* berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
  const Case cases[] = {
      {berlin, 1741940813, "2025-03-14T09:26:53+01:00"},
      {berlin, 1751371200, "2025-07-01T14:00:00+02:00"},
      // The spring change: the last second before it and the first after.
      {berlin, 1743296399, "2025-03-30T01:59:59+01:00"},
      {berlin, 1743296400, "2025-03-30T03:00:00+02:00"},
      // The autumn change: the same wall-clock hour twice, told apart by the offset.
      {berlin, 1761438600, "2025-10-26T02:30:00+02:00"},
      {berlin, 1761442200, "2025-10-26T02:30:00+01:00"},
      {"UTC0", 1741940813, "2025-03-14T08:26:53+00:00"},
      {"IST-5:30", 1741940813, "2025-03-14T13:56:53+05:30"},
      {"<+0545>-5:45", 1741940813, "2025-03-14T14:11:53+05:45"},
      {"NST3:30NDT,M3.2.0,M11.1.0", 1751371200, "2025-07-01T09:30:00-02:30"},
      {"UTC0", -1, "1969-12-31T23:59:59+00:00"},
      // An offset with seconds is rounded to the nearest minute.
      {"<+003031>-0:30:31", 0, "1970-01-01T00:30:31+00:31"},
      {"<-000029>0:00:29", 100, "1970-01-01T00:01:11+00:00"},
  };
  for (const auto& c : cases) {
    zone(c.tz);
    EXPECT_EQ(note_file::local_time_rfc3339_at(c.at), c.expected) << c.tz << " at " << c.at;
  }
}

TEST_F(LocalTime, NowHasTheStampShape) {
  zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const std::string now = note_file::local_time_rfc3339();
  EXPECT_EQ(now.size(), 25u);
  EXPECT_TRUE(note_testing::is_stamp_at(now, 0)) << now;
  EXPECT_TRUE(now.ends_with("+01:00") || now.ends_with("+02:00")) << now;
}

}  // namespace
}  // namespace brelto::vault
