#pragma once
// The application's fixed configuration: what the framework builds window
// `main` from, the identifier that names the per-user folders, the version,
// the deep-link schemes, the permission authority that admits or refuses the
// page's framework and plug-in commands, the script texts the framework runs
// in every page, the security, build and bundle settings, the page's
// embedded files and the package identity.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_config.hpp"
#include "platform/page_files.hpp"
#include "platform/permissions/global_api_scripts.hpp"
#include "platform/permissions/permission_authority.hpp"
#include "platform/semantic_version.hpp"

namespace brelto::platform {

enum class TitleBarStyle { Visible, Transparent, Overlay };

struct WindowConfig {
  std::string label;
  std::string title;
  double width = 0;
  double height = 0;
  double min_width = 0;
  double min_height = 0;
  bool decorations = true;
  bool visible = true;
  // The page address within the page files.
  std::string url = "index.html";
  bool center = false;
  bool transparent = false;
  bool hidden_title = false;
  bool drag_drop_enabled = true;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  std::optional<std::pair<double, double>> traffic_light_position;
  std::optional<std::uint32_t> background_rgba;  // 0xRRGGBBAA
};

struct RgbaImage {
  std::string pixels;  // four bytes a pixel, top row first
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PackageIdentity {
  std::string name;
  SemanticVersion version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

struct AppContext {
  std::string product_name;
  std::string identifier;
  std::string version;
  std::vector<WindowConfig> windows;
  std::vector<std::string> deep_link_schemes;
  PermissionAuthority permissions;
  std::span<const GlobalApiScript> global_api_scripts;
  AppConfig config;
  EmbeddedPageFiles page_files;
  std::optional<RgbaImage> default_window_icon;
  std::optional<std::string> app_icon;
  std::optional<RgbaImage> tray_icon;
  PackageIdentity package;
};

}  // namespace brelto::platform
