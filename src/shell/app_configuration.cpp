#include "shell/app_configuration.hpp"

#include <stdexcept>

#include "json/record.hpp"
#include "page_data/embedded_page.hpp"
#include "platform/paths.hpp"
#include "platform/update_sources.hpp"
#include "platform/web_url.hpp"

#ifndef BRELTO_VERSION
#define BRELTO_VERSION "0.0.0"
#endif

namespace brelto::shell {

namespace {

constexpr std::string_view kAuthors = "Mira Castellanos";
constexpr std::string_view kDescription = "Personal knowledge and life management app";
constexpr std::string_view kPackageName = "brelto";
constexpr std::string_view kDevUrl = "http://127.0.0.1:5202/";

template <class T>
T parsed(Result<T> result) {
  // A constant of the build that does not parse is a broken build.
  if (!result) throw std::runtime_error("called `Result::unwrap()` on an `Err` value: " + result.error());
  return std::move(*result);
}

// The updater's settings as the app context carries them: the same
// endpoint and key the updater uses. The key is a release setting: the
// release maker sets BRELTO_UPDATER_PUBKEY (and BRELTO_RELEASES_OWNER_REPO)
// when configuring the build.
std::string updater_settings() {
  const platform::UpdateSources sources = platform::built_in_update_sources();
  json::Value settings;
  settings["endpoints"] = json::Value::array({platform::release_metadata_endpoint(sources)});
  settings["pubkey"] = sources.public_key;
  settings["windows"] = {{"installMode", "passive"}};
  return settings.dump();
}

}  // namespace

platform::AppContext build_app_context(platform::EmbeddedPageFiles page_files) {
  platform::AppContext context;
  context.product_name = "brelto";
  context.identifier = std::string(platform::kAppIdentifier);
  context.version = BRELTO_VERSION;
  platform::WindowConfig main;
  main.label = "main";
  main.title = "brelto";
  main.url = "index.html";
  main.width = 1400;
  main.height = 900;
  main.min_width = 480;
  main.min_height = 400;
  main.center = true;
  main.transparent = true;
  main.decorations = true;
  // Setup shows the window once its saved frame is applied.
  main.visible = false;
  main.title_bar_style = platform::TitleBarStyle::Overlay;
  main.hidden_title = true;
  main.traffic_light_position = std::pair{18.0, 24.0};
  main.background_rgba = 0xffffffffu;
  // The page handles drops itself.
  main.drag_drop_enabled = false;
  context.windows.push_back(main);
  context.deep_link_schemes = {"brelto"};
  context.permissions = platform::build_permission_authority();
  context.global_api_scripts = platform::global_api_scripts();

  platform::SecurityConfig& security = context.config.security;
  security.csp = platform::production_csp();
  security.dev_csp = platform::development_csp();
  security.dangerous_disable_asset_csp_modification = platform::csp_exempt_directives();
  context.config.build.dev_url = parsed(platform::parse_web_url(kDevUrl)).href();
  context.config.build.frontend_dist = "../dist";
  context.config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                                 "icons/icon.ico"};
  context.config.bundle.macos_minimum_system_version = "15.0";
  context.config.plugins = {{"deep-link", R"({"desktop":{"schemes":["brelto"]}})"},
                            {"updater", updater_settings()}};

  context.page_files = page_files;
  // Linux has no icon resource: the default window icon stays absent.
  context.package.name = "brelto";
  context.package.version = parsed(platform::parse_semantic_version(BRELTO_VERSION));
  context.package.authors = kAuthors;
  context.package.description = kDescription;
  context.package.package_name = kPackageName;
  return context;
}

platform::AppContext generate_app_context() { return build_app_context(page_data::embedded_page_files()); }

}  // namespace brelto::shell
