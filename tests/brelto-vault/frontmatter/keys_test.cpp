/*
 * Checks the frontmatter key helpers: equality after trimming both ends and folding ASCII case
 * only, mapping a key to its lowercase canonical spelling for known keys only, and the reserved
 * test, which covers the known keys and any key whose trimmed form starts with an underscore.
 */
#include "frontmatter/keys.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace brelto::vault {
namespace {

TEST(FrontmatterKeys, EqualityTrimsAndFoldsAsciiOnly) {
  EXPECT_TRUE(frontmatter::frontmatter_keys_equal(" Title ", "title"));
  // Trimming also strips the multibyte sequence in front of TAGS, so it is not limited to ASCII
  // spaces.
  EXPECT_TRUE(frontmatter::frontmatter_keys_equal("\xC2\xA0TAGS", "tags"));
  EXPECT_FALSE(frontmatter::frontmatter_keys_equal("\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"));  // É is not ASCII
  // A space inside the key is kept, so only the ends are trimmed.
  EXPECT_FALSE(frontmatter::frontmatter_keys_equal("ti tle", "title"));
}

TEST(FrontmatterKeys, CanonicalKnownKeys) {
  struct Case {
    std::string key;
    std::optional<std::string_view> canonical;
  };
  // Padded or upper-case forms of a known key map to one spelling; an unknown key, even one
  // starting with an underscore, and the empty key give nullopt.
  const Case cases[] = {
      {" Tags ", "tags"},      {"_Favorite_Index", "_favorite_index"},
      {"STATUS", "status"},    {"_id", "_id"},
      {"title", std::nullopt}, {"_private", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frontmatter::canonical_frontmatter_key(c.key), c.canonical) << c.key;
  }
}

TEST(FrontmatterKeys, ReservedKeys) {
  // A key is reserved when it is a known key in any case or padding, or when its trimmed form
  // starts with an underscore, as " _x" shows.
  for (std::string key : {"_private", "_anything", " _x", "status", " Tags ", "TAGS", "_ICON"}) {
    EXPECT_TRUE(frontmatter::is_reserved_frontmatter_key(key)) << key;
  }
  // Matching is on the whole trimmed key: my_tags and status2 contain known names but are not
  // reserved, and the empty key is not reserved either.
  for (std::string key : {"title", "", "author", "my_tags", "status2"}) {
    EXPECT_FALSE(frontmatter::is_reserved_frontmatter_key(key)) << key;
  }
}

}  // namespace
}  // namespace brelto::vault
