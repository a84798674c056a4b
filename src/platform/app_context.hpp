#pragma once
// The application's fixed configuration: what the framework builds window
// `main` from, the identifier that names the per-user folders, the version
// and the deep-link schemes; the permission authority that admits or refuses
// the page's framework and plug-in commands, and the script texts the
// framework runs in every page.

#include <span>
#include <string>
#include <vector>

#include "platform/permissions/global_api_scripts.hpp"
#include "platform/permissions/permission_authority.hpp"

namespace brelto::platform {

struct WindowConfig {
  std::string label;
  std::string title;
  double width = 0;
  double height = 0;
  double min_width = 0;
  double min_height = 0;
  bool decorations = true;
  bool visible = true;
};

struct AppContext {
  std::string product_name;
  std::string identifier;
  std::string version;
  std::vector<WindowConfig> windows;
  std::vector<std::string> deep_link_schemes;
  PermissionAuthority permissions;
  std::span<const GlobalApiScript> global_api_scripts;
};

}  // namespace brelto::platform
