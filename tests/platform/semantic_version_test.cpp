/*
 * Tests parse_semantic_version and its three-way ordering. The version splits into major, minor,
 * patch, pre-release and build parts, and build text is ignored when comparing. Both the chained
 * ascending list and the two-way table exercise the same ordering, and several lists of malformed
 * text must fail to parse.
 */
#include "platform/semantic_version.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace brelto::platform {
namespace {

TEST(SemanticVersionTest, OrdersByNumbersThenPreReleaseIdentifiers) {
  // Each neighbour must sort below the next. Numeric identifiers sort below alphanumeric ones and
  // compare as numbers, so beta.2 comes before beta.11. A shorter identifier list sorts first, any
  // pre-release sorts before its release, and 0.2.10 sorts after 0.2.2.
  const std::vector<const char*> ascending = {"0.2.1", "0.2.2-1491", "0.2.2-1492", "0.2.2-alpha", "0.2.2-alpha.1",
                                              "0.2.2-alpha.beta", "0.2.2-beta.2", "0.2.2-beta.11", "0.2.2", "0.2.10",
                                              "1.0.0"};
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    auto lower = parse_semantic_version(ascending[i]);
    auto upper = parse_semantic_version(ascending[i + 1]);
    ASSERT_TRUE(lower) << ascending[i];
    ASSERT_TRUE(upper) << ascending[i + 1];
    EXPECT_LT(*lower, *upper) << ascending[i] << " < " << ascending[i + 1];
  }
  // Versions that differ only in build text compare equal.
  EXPECT_EQ(*parse_semantic_version("1.2.3+build.5"), *parse_semantic_version("1.2.3+other"));
}

TEST(SemanticVersionTest, ReadsEveryPart) {
  auto version = parse_semantic_version("10.20.30-rc.1+sha.abc");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->major, 10u);
  EXPECT_EQ(version->minor, 20u);
  EXPECT_EQ(version->patch, 30u);
  EXPECT_EQ(version->pre_release, "rc.1");
  EXPECT_EQ(version->build, "sha.abc");
}

TEST(SemanticVersionTest, RefusesTextThatIsNoVersion) {
  // The list covers missing or extra parts, leading zeros, empty identifiers, surrounding spaces
  // and a sign. 99999999999999999999 exceeds 18446744073709551615, the largest 64-bit unsigned
  // value, so parsing must refuse it.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.3+", "1.2.3-a..b", "a.b.c",
                           " 1.2.3", "1.2.3 ", "1.2.-3", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semantic_version(text)) << text;
  }
}

// Reduces <=> to -1, 0 or 1. 99 matches no expected value, so a parse failure also fails the
// EXPECT that compares the result.
int version_order(const char* a, const char* b) {
  auto left = parse_semantic_version(a);
  auto right = parse_semantic_version(b);
  EXPECT_TRUE(left && right) << a << " " << b;
  if (!left || !right) return 99;
  const auto c = *left <=> *right;
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

TEST(SemanticVersionTest, PrecedenceTable) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  for (const auto& c : std::vector<Case>{{"0.2.2-1491", "0.2.2", -1},
                                         {"0.2.2-1491", "0.2.1", 1},
                                         {"0.2.2-1491", "0.2.2-1492", -1},
                                         {"0.2.2-9", "0.2.2-10", -1},
                                         {"1.0.0-alpha", "1.0.0-alpha.1", -1},
                                         {"1.0.0-alpha.beta", "1.0.0-beta", -1},
                                         {"1.0.0-1", "1.0.0-alpha", -1},
                                         {"1.0.0+build.1", "1.0.0+build.2", 0},
                                         {"1.10.0", "1.9.0", 1},
                                         {"2.0.0", "10.0.0", -1}}) {
    EXPECT_EQ(version_order(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    // Each pair is also checked reversed, so the order must come out antisymmetric.
    EXPECT_EQ(version_order(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
  // Adds a leading "v" to the kinds of text that must not parse.
  for (const char* bad : {"1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "v1.2.3", "1.2.3-a..b", ""}) {
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
  }
}

}  // namespace
}  // namespace brelto::platform
