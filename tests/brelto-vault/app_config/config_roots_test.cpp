/*
 * Tests where app config is looked up. An absolute config-home variable comes first, then .config
 * under the home folder, with a process-wide registered root used only when neither exists. Each
 * case builds its variables and home folder in a FakeEnvironment and installs it with
 * ScopedEnvironment, so no process variables are read. The registered root can be set only once
 * per process, so its test runs in a death-test child. That keeps the parent's no-root test valid.
 */
#include "app_config/config_roots.hpp"

#include <cstdlib>
#include <iostream>

#include <gtest/gtest.h>

#include "app_config/resolve.hpp"
#include "support/fake_environment.hpp"
#include "support/temp_folder.hpp"

namespace brelto::app_config {
namespace {

namespace fs = std::filesystem;
using test_support::FakeEnvironment;
using test_support::TempFolder;

TEST(AppConfigRoots, ComeFromConfigHomeAndTheHomeFolder) {
  TempFolder tmp{"brelto-app-config"};
  const fs::path home = tmp.path() / "home";
  const fs::path platform = home / ".config";
  const fs::path elsewhere = tmp.path() / "xdg";
  struct Case {
    const char* name;
    std::optional<std::string> xdg;
    std::vector<fs::path> expected;
  };
  // A config home equal to the platform root, compared by components so a trailing slash still
  // matches, is not listed twice. Relative and empty values are ignored.
  const Case cases[] = {
      {"unset", std::nullopt, {platform}},
      {"another folder", elsewhere.string(), {elsewhere, platform}},
      {"the platform root itself", platform.string(), {platform}},
      {"the platform root with a trailing slash", platform.string() + "/", {platform}},
      {"relative", "relative/config", {platform}},
      {"empty", "", {platform}},
      // Taken as it is: not trimmed, not checked for existence.
      {"with a trailing space", elsewhere.string() + " ", {fs::path(elsewhere.string() + " "), platform}},
  };
  for (const Case& c : cases) {
    FakeEnvironment env{{}, home};
    if (c.xdg) env.variables[kConfigHomeVariable] = *c.xdg;
    ScopedEnvironment scope(env.make());
    const auto roots = app_config_roots();
    ASSERT_TRUE(roots) << c.name;
    ASSERT_EQ(roots->size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < roots->size(); ++i) {
      EXPECT_TRUE(same_config_path((*roots)[i], c.expected[i])) << c.name << ": " << (*roots)[i];
    }
  }
}

TEST(AppConfigRoots, ConfigHomeAloneIsEnoughWithoutAHomeFolder) {
  // Without a home folder, an absolute config home is the only root.
  ScopedEnvironment scope(FakeEnvironment{{{kConfigHomeVariable, "/srv/config"}}, std::nullopt}.make());
  const auto roots = app_config_roots();
  ASSERT_TRUE(roots);
  EXPECT_EQ(*roots, std::vector<fs::path>{"/srv/config"});
}

// Runs in the parent process, which never registers a root.
TEST(AppConfigRoots, NoRootAtAllIsAnError) {
  // A relative config home, no home folder and no registered root leave every lookup failing with
  // the same message.
  ScopedEnvironment scope(FakeEnvironment{{{kConfigHomeVariable, "relative"}}, std::nullopt}.make());
  ASSERT_FALSE(registered_app_config_root());
  EXPECT_EQ(app_config_roots().error(), "Could not determine config directory");
  EXPECT_EQ(resolve_app_config_file("settings.json").error(), "Could not determine config directory");
  EXPECT_EQ(resolve_app_config_read_paths("settings.json").error(), "Could not determine config directory");
  EXPECT_FALSE(app_vaults_dir());
}

TEST(AppConfigRoots, SamePathComparesComponents) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Trailing and doubled slashes compare equal. Case differs, and a "." component is not
  // collapsed.
  const Case cases[] = {
      {"/home/u/.config", "/home/u/.config/", true},
      {"/home/u/.config", "/home/u//.config", true},
      {"/home/u/.config", "/home/U/.config", false},
      {"/home/u/.config", "/home/u/./.config", false},
      {"/home/u/.config", "/home/u/.config/x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(same_config_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

// The registered root is set once per process, so this runs in a child.
TEST(AppConfigRootsDeathTest, RegisteredRootIsSetOnceAndUsedLast) {
  // The threadsafe style re-runs the test binary for the child, so the registration happens only
  // there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto registration = [] {
    std::string failures;
    auto check = [&](bool ok, const char* what) {
      if (!ok) failures += std::string(what) + "\n";
    };
    ScopedEnvironment scope(FakeEnvironment{{}, std::nullopt}.make());
    check(!app_vaults_dir(), "no vaults folder before registration");
    register_app_config_root("relative/data");
    check(!registered_app_config_root(), "a relative root is dropped");
    register_app_config_root("/data/first");
    register_app_config_root("/data/second");
    // The second absolute registration is ignored.
    check(registered_app_config_root() == fs::path("/data/first"), "the first absolute root stays");
    check(app_vaults_dir() == fs::path("/data/first/vaults"), "vaults under the registered root");
    const auto roots = app_config_roots();
    check(roots && *roots == std::vector<fs::path>{"/data/first"}, "registered root when nothing else");
    {
      ScopedEnvironment with_home(FakeEnvironment{{}, fs::path("/home/u")}.make());
      const auto home_roots = app_config_roots();
      // With a home folder present, the registered root drops out of the list entirely.
      check(home_roots && *home_roots == std::vector<fs::path>{"/home/u/.config"}, "home folder comes first");
    }
    // Failures go to stderr, and any failure gives exit code 1; EXPECT_EXIT accepts only exit 0
    // with any output.
    std::cerr << failures;
    std::exit(failures.empty() ? 0 : 1);
  };
  EXPECT_EXIT(registration(), ::testing::ExitedWithCode(0), "");
}

TEST(AppConfigNamespace, OnlyTheExactDevelopmentNameSelectsIt) {
  struct Case {
    std::optional<std::string> value;
    const char* expected;
  };
  // Unicode and ASCII blanks around the value are trimmed. What remains must match the development
  // name exactly, case included. Anything else, including stray non-ASCII bytes after the name,
  // selects the default.
  const Case cases[] = {
      {std::nullopt, "com.brelto.app"},
      {"com.brelto.app.dev", "com.brelto.app.dev"},
      {"  com.brelto.app.dev \t\n", "com.brelto.app.dev"},
      {"\u3000com.brelto.app.dev\u00a0", "com.brelto.app.dev"},
      {"COM.BRELTO.APP.DEV", "com.brelto.app"},
      {"com.brelto.app", "com.brelto.app"},
      {"", "com.brelto.app"},
      {"com.brelto.app.dev x", "com.brelto.app"},
      {"com.brelto.app.dev\xff", "com.brelto.app"},
      {"com.brelto.app.dev\xe3\x80", "com.brelto.app"},
  };
  for (const Case& c : cases) {
    FakeEnvironment env{{}, fs::path("/home/u")};
    if (c.value) env.variables[kNamespaceVariable] = *c.value;
    ScopedEnvironment scope(env.make());
    EXPECT_EQ(namespaced_config_path("/root", "settings.json"), fs::path("/root") / c.expected / "settings.json")
        << (c.value ? *c.value : "unset");
  }
}

}  // namespace
}  // namespace brelto::app_config
