// The installed font families, from a fontconfig configuration that lists
// only a test folder holding one of the real font files.

#include "platform/system_fonts.hpp"

#include <gtest/gtest.h>

#include "support/font_config.hpp"
#include "support/font_mirror.hpp"
#include "support/scoped_env_var.hpp"
#include "support/temp_folder.hpp"

namespace brelto::platform {
namespace {

// The expected family comes from the font file's own data, not from its copied name "kai.woff2",
// and it is compared lower-cased.
TEST(SystemFonts, ListsTheFamiliesOfTheConfiguredFontsLowerCased) {
  test_support::TempFolder folder;
  const auto conf = test_support::write_font_config(folder.path());
  std::filesystem::copy_file(
      test_support::font_packages_folder() / "lxgw-wenkai-webfont/files/lxgwwenkai-regular-subset-4.woff2",
      folder.path() / "fonts" / "kai.woff2");
  // FONTCONFIG_FILE must be set before installed_font_families runs, so that the lookup reads only
  // the config written into the temp folder.
  test_support::ScopedEnvVar config("FONTCONFIG_FILE", conf.string());
  auto families = installed_font_families();
  ASSERT_TRUE(families) << families.error();
  EXPECT_EQ(*families, (std::set<std::string>{"lxgw wenkai"}));
}

// The same configuration with no font copied in. The result must be an empty set, not an error.
TEST(SystemFonts, AnEmptyConfigurationListsNothing) {
  test_support::TempFolder folder;
  const auto conf = test_support::write_font_config(folder.path());
  test_support::ScopedEnvVar config("FONTCONFIG_FILE", conf.string());
  auto families = installed_font_families();
  ASSERT_TRUE(families) << families.error();
  EXPECT_TRUE(families->empty());
}

}  // namespace
}  // namespace brelto::platform
