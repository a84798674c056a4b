// Whether a manifest family counts as installed, over a set of installed
// family names.

#include "fonts/installed_families.hpp"

#include <gtest/gtest.h>

#include "fonts/manifest.hpp"

namespace brelto::fonts {
namespace {

TEST(InstalledFamilies, AnyLocalNameInAnyLetterCaseCounts) {
  struct Case {
    std::set<std::string> installed;
    const char* family;
    bool answer;
  };
  const Case cases[] = {
      {{"noto sans sc"}, "noto-sans-sc", true},
      {{"source han sans sc"}, "noto-sans-sc", true},
      {{"noto serif sc"}, "source-han-serif", true},
      {{"noto serif sc"}, "noto-sans-sc", false},
      {{"lxgw wenkai"}, "lxgw-wenkai", true},
      {{"lxgw wenkai mono"}, "lxgw-wenkai", false},
      // The set holds lower-cased names; an upper-case entry matches nothing.
      {{"LXGW WenKai"}, "lxgw-wenkai", false},
      // Only a manifest family id, matched exactly.
      {{"noto sans sc"}, "Noto-Sans-SC", false},
      {{"noto sans sc"}, "", false},
      {{}, "noto-sans-sc", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(family_installed_in(fonts_manifest(), c.installed, c.family), c.answer) << c.family;
  }
}

TEST(InstalledFamilies, LocalNamesAreLowerCasedBeyondAscii) {
  FontsManifest manifest;
  manifest.families = {{"x", {"ÉCRITURE"}}};
  EXPECT_TRUE(family_installed_in(manifest, {"écriture"}, "x"));
  EXPECT_FALSE(is_font_family_installed("not-a-family"));
}

}  // namespace
}  // namespace brelto::fonts
