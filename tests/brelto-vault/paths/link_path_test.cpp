/*
 * Checks normalize_link_path, which joins a link target to its base folder, drops empty and "."
 * segments and resolves ".." in the target. It gives no result when the path climbs above the root
 * or comes out empty. Only '/' separates segments.
 */
#include "paths/link_path.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace brelto::vault {
namespace {

TEST(LinkPath, ResolvesAgainstTheBaseFolder) {
  struct Case {
    std::string base;
    std::string target;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"notes/daily", "../img/a.png", "notes/img/a.png"},
      {"", "../a.png", std::nullopt},
      {"a", "..", std::nullopt},
      {"", "./a//b/", "a/b"},
      {"/notes//x/", "y.png", "notes/x/y.png"},
      {"a/../b", "c", "a/../b/c"},  // the base is taken as it is
      {"a", "../../b", std::nullopt},
      {"a/b", "../../c", "c"},
      {"", "", std::nullopt},
      {"a", R"(..\x)", R"(a/..\x)"},  // backslashes are no separators
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths::normalize_link_path(c.base, c.target), c.expected) << c.base << " + " << c.target;
  }
}

}  // namespace
}  // namespace brelto::vault
