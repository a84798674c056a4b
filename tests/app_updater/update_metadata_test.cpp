// Versions, dates, the metadata document and what it offers, package file
// names and announced lengths.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_updater/app_update_info.hpp"
#include "app_updater/update_metadata.hpp"
#include "app_updater/update_package.hpp"
#include "app_updater/update_time.hpp"
#include "json/record.hpp"

namespace brelto::app_updater {
namespace {

// The shown date has an unpadded hour, fractional seconds with trailing zeros dropped but at least
// one digit (".0", ".12"), and the offset written as ±HH:MM:SS. A lowercase 't' separator and a
// year below 1000 are accepted.
TEST(PageDates, TheUpdatersDateInItsOwnOffset) {
  struct Case {
    const char* rfc3339;
    const char* shown;
  };
  for (const auto& c : std::vector<Case>{{"2025-06-01T08:30:00Z", "2025-06-01 8:30:00.0 +00:00:00"},
                                         {"2025-12-31T23:05:09.120000Z", "2025-12-31 23:05:09.12 +00:00:00"},
                                         {"0999-01-02T00:00:00.000000001-05:30", "0999-01-02 0:00:00.000000001 -05:30:00"},
                                         {"2024-02-29t10:00:00+14:00", "2024-02-29 10:00:00.0 +14:00:00"}}) {
    auto time = parse_rfc3339(c.rfc3339);
    ASSERT_TRUE(time) << c.rfc3339;
    EXPECT_EQ(page_date_text(*time), c.shown);
  }
  // Rejected inputs are: February 29 in a non-leap year, a missing offset, hour 24, a bare date, a
  // dot with no digits, trailing text, and a one-digit offset hour.
  for (const char* bad : {"2025-02-29T00:00:00Z", "2025-06-01T08:30:00", "2025-06-01T24:00:00Z", "2025-06-01",
                          "2025-06-01T08:30:00.Z", "2025-06-01T08:30:00Zjunk", "2025-06-01T08:30:00+2:00"}) {
    EXPECT_FALSE(parse_rfc3339(bad)) << bad;
  }
}

// The extra text is inserted right after the version, so it must start with a comma. The single
// platform entry is keyed by this build's update_target(), so the offer finds a package.
std::string manifest_text(const std::string& version, const std::string& extra = "") {
  return R"({"version":")" + version + R"(")" + extra + R"(,"platforms":{")" + std::string(update_target()) +
         R"(":{"signature":"c2ln","url":"https://github.com/o/r/releases/download/v/Brelto_setup.exe"}}})";
}

// The comparison follows semantic-version precedence. 0.2.2-1000 ranks below 0.2.2-1491 because
// 1000 < 1491. Plain 0.2.2 is a release, and a release outranks any prerelease of 0.2.2, so it is
// offered.
TEST(UpdateOffer, OnlyANewerVersionIsOffered) {
  for (const char* not_newer : {"0.2.2-1491", "0.2.1", "0.2.2-1000", "0.1.99"}) {
    auto manifest = parse_update_manifest(manifest_text(not_newer));
    ASSERT_TRUE(manifest) << manifest.error();
    auto offered = update_offered_by(*manifest, "0.2.2-1491");
    ASSERT_TRUE(offered) << offered.error();
    EXPECT_FALSE(*offered) << not_newer;
  }
  auto manifest = parse_update_manifest(manifest_text("0.2.2", R"(,"notes":"Fixes","pub_date":"2025-06-01T08:30:00Z")"));
  ASSERT_TRUE(manifest) << manifest.error();
  auto offered = update_offered_by(*manifest, "0.2.2-1491");
  ASSERT_TRUE(offered && *offered);
  // The date is rendered with page_date_text. The notes become "body".
  EXPECT_EQ(json::write_compact(app_update_info(**offered)),
            R"({"currentVersion":"0.2.2-1491","version":"0.2.2","date":"2025-06-01 8:30:00.0 +00:00:00","body":"Fixes"})");

  // With no notes and no pub_date, both fields come out as JSON null rather than being omitted.
  auto bare = update_offered_by(*parse_update_manifest(manifest_text("9.0.0")), "0.2.2-1491");
  EXPECT_EQ(json::write_compact(app_update_info(**bare)),
            R"({"currentVersion":"0.2.2-1491","version":"9.0.0","date":null,"body":null})");
}

TEST(UpdateOffer, UnreadableOrUnusableMetadataIsAnError) {
  // Each of these fails to parse: an unreadable pub_date, no platforms, and trailing text.
  EXPECT_FALSE(parse_update_manifest(manifest_text("1.0.0", R"(,"pub_date":"soon")")));
  EXPECT_FALSE(parse_update_manifest(R"({"version":"1.0.0"})"));
  EXPECT_FALSE(parse_update_manifest(manifest_text("1.0.0") + "]"));
  // This document parses, but offering fails because it has no entry for this build's target.
  auto elsewhere = parse_update_manifest(R"({"version":"9.0.0","platforms":{"darwin-aarch64":{"signature":"s","url":"https://x/y"}}})");
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(update_offered_by(*elsewhere, "1.0.0").error(),
            "the update metadata has no package for " + std::string(update_target()));
  // A version string that is not semver still parses, but the comparison in update_offered_by
  // fails.
  EXPECT_FALSE(update_offered_by(*parse_update_manifest(manifest_text("nine")), "1.0.0"));
}

// The name is the last path segment, with percent escapes kept as written and the query ignored.
// "update.bin" is used when the segment is empty, is "..", or contains ':', '*' or '|'.
TEST(PackageFileName, LastSegmentOrUpdateBin) {
  struct Case {
    const char* url;
    const char* name;
  };
  for (const auto& c : std::vector<Case>{{"https://h/d/Brelto_0.3.0_x64-setup.exe", "Brelto_0.3.0_x64-setup.exe"},
                                         {"https://h/d/", "update.bin"},
                                         {"https://h", "update.bin"},
                                         {"https://h/d/%2e%2e", "update.bin"},  // read as ".." by the URL parser
                                         {"https://h/d/%41pp.exe", "%41pp.exe"},
                                         {"https://h/d/a%20b.msi", "a%20b.msi"},
                                         {"https://h/d/c:x.exe", "update.bin"},
                                         {"https://h/d/a%01b", "a%01b"},
                                         {"https://h/d/a*b", "update.bin"},
                                         {"https://h/d/a|b", "update.bin"},
                                         {"https://h/d/x.exe?y=/z", "x.exe"}}) {
    auto url = platform::parse_web_url(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(update_package_file_name(*url), c.name) << c.url;
  }
  // A raw control character in the path, as a hand-built address may hold.
  platform::WebUrl raw;
  raw.scheme = "https";
  raw.host = "h";
  raw.path = std::string("/d/a\x01" "b");
  EXPECT_EQ(update_package_file_name(raw), "update.bin");
  raw.path = "/d/..";
  EXPECT_EQ(update_package_file_name(raw), "update.bin");
  raw.path = "relative";
  EXPECT_EQ(update_package_file_name(raw), "update.bin");
  raw.path = "/d/a\xc2\x85" "b";
  EXPECT_EQ(update_package_file_name(raw), "update.bin");
}

// The value is digits with at most one leading '+'. Empty input, a lone '+', a minus sign,
// letters, a leading space or a decimal point are refused. Twenty nines exceed the 64-bit maximum
// of 18446744073709551615, so they are refused as overflow.
TEST(ContentLength, UnsignedDecimalWithAnOptionalPlus) {
  EXPECT_EQ(content_length_value("1234"), 1234u);
  EXPECT_EQ(content_length_value("+7"), 7u);
  EXPECT_EQ(content_length_value("0"), 0u);
  for (const char* bad : {"", "+", "-1", "12a", " 1", "99999999999999999999", "1.0"}) {
    EXPECT_FALSE(content_length_value(bad)) << bad;
  }
}

}  // namespace
}  // namespace brelto::app_updater
