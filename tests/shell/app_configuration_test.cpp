/*
 * Checks the application context that generate_app_context builds: one main window with its size,
 * floor and look, the product identity and pre-release version, the security, build and bundle
 * settings, and exactly two plugins. The updater plugin's endpoint and key are compared with the
 * built-in update sources, so configuration and updater cannot drift apart. The last test hands
 * page files to build_app_context and checks that the context shares their storage. Each test
 * builds its own context, so no order between tests is needed.
 */
#include "shell/app_configuration.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "page_data/embedded_page.hpp"
#include "platform/update_sources.hpp"

namespace brelto::shell {
namespace {

TEST(AppConfigurationTest, WindowMainOpensHiddenCentredAtItsSizeWithItsFloor) {
  const platform::AppContext context = generate_app_context();
  ASSERT_EQ(context.windows.size(), 1u);
  const platform::WindowConfig& main = context.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "brelto");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.width, 1400);
  EXPECT_EQ(main.height, 900);
  EXPECT_EQ(main.min_width, 480);
  EXPECT_EQ(main.min_height, 400);
  EXPECT_TRUE(main.center);
  EXPECT_FALSE(main.visible);
  EXPECT_TRUE(main.transparent);
  EXPECT_FALSE(main.drag_drop_enabled);
  EXPECT_EQ(main.title_bar_style, platform::TitleBarStyle::Overlay);
  EXPECT_TRUE(main.hidden_title);
  // The extra parentheses keep the comma inside the braced pair from splitting the macro's
  // arguments.
  EXPECT_EQ(main.traffic_light_position, (std::pair{18.0, 24.0}));
  // All four RGBA channels at 255 make opaque white, whatever the channel order.
  EXPECT_EQ(main.background_rgba, 0xffffffffu);
}

TEST(AppConfigurationTest, IdentityAndPackageCarryTheVersionAsAPreRelease) {
  const platform::AppContext context = generate_app_context();
  EXPECT_EQ(context.product_name, "brelto");
  EXPECT_EQ(context.identifier, "com.brelto.app");
  // "1491" sits in the semantic version's pre-release part, so this build sorts below 0.2.2 but
  // above 0.2.1, as the checks below assert.
  EXPECT_EQ(context.version, "0.2.2-1491");
  EXPECT_EQ(context.package.name, "brelto");
  EXPECT_EQ(context.package.package_name, "brelto");
  EXPECT_EQ(context.package.description, "Personal knowledge and life management app");
  EXPECT_EQ(context.package.description.size(), 42u);
  EXPECT_FALSE(context.package.authors.empty());
  const platform::SemanticVersion& version = context.package.version;
  EXPECT_EQ(version.major, 0u);
  EXPECT_EQ(version.minor, 2u);
  EXPECT_EQ(version.patch, 2u);
  EXPECT_EQ(version.pre_release, "1491");
  EXPECT_TRUE(version.build.empty());
  EXPECT_LT(version, *platform::parse_semantic_version("0.2.2"));
  EXPECT_GT(version, *platform::parse_semantic_version("0.2.1"));
  // No icon resource on this system: the build goes on without one.
  EXPECT_FALSE(context.default_window_icon);
  EXPECT_FALSE(context.app_icon);
  EXPECT_FALSE(context.tray_icon);
}

TEST(AppConfigurationTest, SecurityBuildAndBundleSettings) {
  const platform::AppContext context = generate_app_context();
  const platform::AppConfig& config = context.config;
  // The policies are compared with production_csp and development_csp rather than literals, so
  // this test follows any change to them.
  EXPECT_EQ(config.security.csp, platform::production_csp());
  EXPECT_EQ(config.security.dev_csp, platform::development_csp());
  // Only style-src is exempted from asset CSP modification.
  EXPECT_EQ(config.security.dangerous_disable_asset_csp_modification, std::vector<std::string>{"style-src"});
  EXPECT_FALSE(config.security.freeze_prototype);
  EXPECT_FALSE(config.security.isolation_pattern);
  EXPECT_TRUE(config.security.asset_scope.empty());
  EXPECT_EQ(config.build.dev_url, "http://127.0.0.1:5202/");
  EXPECT_EQ(config.build.frontend_dist, "../dist");
  EXPECT_EQ(config.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                           "icons/128x128@2x.png", "icons/icon.icns",
                                                           "icons/icon.ico"}));
  EXPECT_EQ(config.bundle.macos_minimum_system_version, "15.0");
}

TEST(AppConfigurationTest, ExactlyTheDeepLinkAndUpdaterPluginsAreConfigured) {
  const platform::AppContext context = generate_app_context();
  ASSERT_EQ(context.config.plugins.size(), 2u);
  const auto deep_link = nlohmann::json::parse(context.config.plugins.at("deep-link"));
  EXPECT_EQ(deep_link, nlohmann::json::parse(R"({"desktop":{"schemes":["brelto"]}})"));
  const auto updater = nlohmann::json::parse(context.config.plugins.at("updater"));
  // The updater object holds exactly endpoints, pubkey and windows.
  EXPECT_EQ(updater.size(), 3u);
  ASSERT_EQ(updater["endpoints"].size(), 1u);
  const std::string endpoint = updater["endpoints"][0];
  EXPECT_TRUE(endpoint.starts_with("https://"));
  EXPECT_TRUE(endpoint.ends_with("/releases/latest/download/latest.json"));
  // One endpoint and one key: the ones the updater itself uses.
  const platform::UpdateSources sources = platform::built_in_update_sources();
  // The endpoint is rebuilt from the built-in repository name, so the config and the updater point
  // at the same release feed.
  EXPECT_EQ(endpoint, "https://github.com/" + sources.releases_owner_repo + "/releases/latest/download/latest.json");
  const std::string key = updater["pubkey"];
  EXPECT_EQ(key, sources.public_key);
  EXPECT_EQ(key.size(), 152u);
  // The key is 152 base64 characters; its decoded text must begin with the public-key file's
  // comment header, so it is the whole encoded key file, not a bare key.
  auto decoded = base64_decode(key);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->starts_with("untrusted comment: minisign public key "));
  // Under "windows", the updater's install mode is set to passive.
  EXPECT_EQ(updater["windows"], nlohmann::json::parse(R"({"installMode":"passive"})"));
}

TEST(AppConfigurationTest, ThePageFilesHandedInAreTheOnesTheContextHolds) {
  const platform::EmbeddedPageFiles files = page_data::embedded_page_files();
  const platform::AppContext context = build_app_context(files);
  // Equal data pointers show that the context refers to the same file table rather than a copy,
  // and the size check rules out a shorter view of the same start.
  EXPECT_EQ(context.page_files.list_files().data(), files.list_files().data());
  EXPECT_EQ(context.page_files.list_files().size(), files.list_files().size());
  // The file is fetched by the absolute path "/index.html", while the main window's url is the
  // relative "index.html".
  EXPECT_TRUE(context.page_files.fetch_file("/index.html"));
}

}  // namespace
}  // namespace brelto::shell
