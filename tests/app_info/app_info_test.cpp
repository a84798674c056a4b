/*
 * Checks the app-info helpers against fixed inputs: version strings turned into build labels,
 * strict version triples, and the titlebar double-click action chosen from two preference texts. A
 * fixture puts a script named `defaults` first on PATH, so reading the global user preference runs
 * that script and the tests control its arguments, output and exit code. The Flatpak check is run
 * against a marker path that is missing, a folder or an empty file.
 */
#include "app_info/app_info.hpp"

#include <gtest/gtest.h>

#include "support/scoped_env_var.hpp"
#include "support/temp_folder.hpp"

namespace brelto::app_info {
namespace {

// Each row pairs a version with its label. Leading zeros are dropped ("2025.01.05" gives
// "2025.1.5"), "-alpha.N" becomes an "Alpha" label, "-stable.N" is dropped, other suffixes keep a
// "v" prefix and "+..." build metadata is cut. Surrounding whitespace is trimmed. Blank or
// malformed input gives "b?".
TEST(BuildLabel, EachVersionFormGetsItsLabel) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.202512.14", "b14"},
      {"2025.01.05", "2025.1.5"},
      {"2025.1.5-alpha.3", "Alpha 2025.1.5.3"},
      {"2025.1.5-stable.2", "2025.1.5"},
      {"2025.1.5-beta.1", "v2025.1.5-beta.1"},
      {"0.2.2-1491", "v0.2.2-1491"},
      {"0.3.0-alpha.2", "Alpha 0.3.0-alpha.2"},
      {"1.2.3+abc", "v1.2.3"},
      {"0.1.0", "dev"},
      {"0.0.0", "dev"},
      {"2025.1.5-alpha.", "Alpha 2025.1.5."},
      {"2025.1.5-stable", "v2025.1.5-stable"},
      {"12345.1.1", "v12345.1.1"},
      {"2025.99999.4294967296", "v2025.99999.4294967296"},
      {"2025.4294967296.1", "b1"},
      {"0.1.0+build.7", "dev"},
      {"0.1.0-rc.1", "v0.1.0-rc.1"},
      {"  2025.1.5 \n", "2025.1.5"},
      {"", "b?"},
      {"   ", "b?"},
      {"1.2", "b?"},
      {"1.x.3", "b?"},
      {"1..3", "b?"},
  };
  // The version is streamed on failure so the failing row can be told apart.
  for (const auto& [version, label] : cases) EXPECT_EQ(build_label(version), label) << version;
}

// A triple is exactly three dot-separated parts of ASCII digits, kept as strings ("10", "7"). Two
// or four parts, an empty part, a sign, a suffix or a non-ASCII digit are all refused.
TEST(BuildLabel, VersionTripleNeedsThreeDigitParts) {
  auto triple = parse_version_triple("10.0.7");
  ASSERT_TRUE(triple);
  EXPECT_EQ(triple->major, "10");
  EXPECT_EQ(triple->patch, "7");
  for (const char* bad : {"1.2", "1.2.3.4", "1.2.", ".1.2", "1.+2.3", "1.2.3-a", "١.2.3"}) {
    EXPECT_FALSE(parse_version_triple(bad)) << bad;
  }
}

// A recognised action text wins whatever the second flag says, matched without regard to case
// ("MAXIMIZE" with "1" gives Zoom). An unknown or missing action falls back to the miniaturize
// flag, where "YES" or "true" minimize and anything else zooms.
TEST(TitlebarAction, PreferenceTextsChooseTheAction) {
  using A = TitlebarAction;
  struct Case {
    std::optional<std::string> action;
    std::optional<std::string> miniaturize;
    A expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, A::Zoom},   {"Fill", std::nullopt, A::Zoom},    {"MAXIMIZE", "1", A::Zoom},
      {"minimize", std::nullopt, A::Minimize}, {"None", "1", A::Nothing},         {"no action", std::nullopt, A::Nothing},
      {"do nothing", std::nullopt, A::Nothing}, {"other", "YES", A::Minimize},    {std::nullopt, "true", A::Minimize},
      {std::nullopt, "0", A::Zoom},            {std::nullopt, "no", A::Zoom},      {std::nullopt, "maybe", A::Zoom},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(titlebar_action_from(c.action, c.miniaturize), c.expected)
        << c.action.value_or("-") << " / " << c.miniaturize.value_or("-");
  }
}

// Each test gets its own temporary bin folder and PATH, and both are restored when the fixture is
// destroyed.
class PreferenceProgram : public ::testing::Test {
 protected:
  // `defaults` on PATH runs `body`.
  void install(std::string_view body) { test_support::write_script(bin_.path() / "defaults", body); }

  test_support::TempFolder bin_{"brelto-defaults"};
  // /usr/bin and /bin stay on PATH after the script folder so the script's own shell commands are
  // still found.
  test_support::ScopedEnvVar path_{"PATH", bin_.path().string() + ":/usr/bin:/bin"};
};

TEST_F(PreferenceProgram, OutputIsTrimmedAndFailuresCountAsAbsent) {
  EXPECT_EQ(read_global_user_default("AppleActionOnDoubleClick"), std::nullopt);  // no program
  // The script exits 9 unless called as `read -g AppleActionOnDoubleClick`, so asking any other
  // key exercises the failure path. The padded output checks trimming.
  install("[ \"$1 $2 $3\" = 'read -g AppleActionOnDoubleClick' ] || exit 9\nprintf '  Minimize \\n'\n");
  EXPECT_EQ(read_global_user_default("AppleActionOnDoubleClick"), "Minimize");
  EXPECT_EQ(titlebar_double_click_action(), TitlebarAction::Minimize);
  EXPECT_EQ(read_global_user_default("OtherKey"), std::nullopt);  // exit code 9
  install("printf ' \\t\\n'\n");
  EXPECT_EQ(read_global_user_default("AppleActionOnDoubleClick"), std::nullopt);
  // Raw high bytes with no readable text also count as absent, like blank output.
  install("printf '\\377\\376'\n");
  EXPECT_EQ(read_global_user_default("AppleActionOnDoubleClick"), std::nullopt);
}

// "Sideways" decides nothing, so the miniaturize preference is read and "Yes" gives Minimize. In
// the second script "zoom" decides on its own, and the "1" is never consulted.
TEST_F(PreferenceProgram, SecondPreferenceIsAskedOnlyWhenTheFirstDecidesNothing) {
  install(
      "case \"$3\" in AppleActionOnDoubleClick) echo Sideways;; AppleMiniaturizeOnDoubleClick) echo Yes;; esac\n");
  EXPECT_EQ(titlebar_double_click_action(), TitlebarAction::Minimize);
  install("case \"$3\" in AppleActionOnDoubleClick) echo zoom;; AppleMiniaturizeOnDoubleClick) echo 1;; esac\n");
  EXPECT_EQ(titlebar_double_click_action(), TitlebarAction::Zoom);
}

// Existence alone counts: a folder and an empty file both mark Flatpak, a missing path does not.
TEST(Flatpak, AnyEntryAtTheMarkerCounts) {
  test_support::TempFolder folder;
  EXPECT_FALSE(is_running_in_flatpak(folder.path() / "missing"));
  std::filesystem::create_directory(folder.path() / "dir");
  EXPECT_TRUE(is_running_in_flatpak(folder.path() / "dir"));
  test_support::write_text_file(folder.path() / "file", "");
  EXPECT_TRUE(is_running_in_flatpak(folder.path() / "file"));
}

}  // namespace
}  // namespace brelto::app_info
