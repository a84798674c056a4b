#pragma once
// The application's configuration as the framework reads it when it builds
// the application: security, build, bundle and plug-in settings. Identity
// and windows are the first members of `AppContext`.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/content_security_policy.hpp"

namespace brelto::platform {

struct SecurityConfig {
  CspDirectiveMap csp;
  std::string dev_csp;
  std::vector<std::string> dangerous_disable_asset_csp_modification;
  bool freeze_prototype = false;
  bool isolation_pattern = false;
  // The asset scheme's scope at start: nothing until the application widens it.
  std::vector<std::string> asset_scope;
};

struct BuildConfig {
  // Parsed while the context is built; "http://127.0.0.1:5202/".
  std::string dev_url;
  std::string frontend_dist;
};

struct BundleConfig {
  std::vector<std::string> icons;
  std::string macos_minimum_system_version;
};

struct AppConfig {
  SecurityConfig security;
  BuildConfig build;
  BundleConfig bundle;
  // Plug-in name to its settings as JSON text.
  std::map<std::string, std::string> plugins;
};

}  // namespace brelto::platform
