#pragma once
// Configuration roots: the folders under which the namespaced configuration
// folder lives, and the path of one configuration file under a root.
//
// Roots, in order: the preferred root (XDG_CONFIG_HOME when it is an
// absolute path, else the platform root $HOME/.config, else the root
// registered by setup), then the platform root when it differs from the
// preferred one. Environment and home folder are read on every call.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace brelto::app_config {

inline constexpr std::string_view kNoConfigDirectoryError = "Could not determine config directory";
inline constexpr const char* kConfigHomeVariable = "XDG_CONFIG_HOME";
inline constexpr const char* kNamespaceVariable = "brelto_app_config_namespace";

// Records the app data folder given by setup: the first absolute path wins,
// relative paths are dropped, later calls are ignored.
void register_app_config_root(std::filesystem::path path);

// The registered root, once there is one.
std::optional<std::filesystem::path> registered_app_config_root();

// One or two roots, or kNoConfigDirectoryError.
Result<std::vector<std::filesystem::path>> app_config_roots();

// Equal component by component; a trailing separator makes no difference.
bool same_config_path(const std::filesystem::path& a, const std::filesystem::path& b);

// "com.brelto.app.dev" when brelto_app_config_namespace, trimmed of Unicode
// white space, is exactly the development namespace; else "com.brelto.app".
std::string active_config_namespace();

// root / namespace / file, the namespace chosen afresh on every call.
std::filesystem::path namespaced_config_path(const std::filesystem::path& root, std::string_view file);

// The registered root joined with "vaults", or none before setup registered one.
std::optional<std::filesystem::path> app_vaults_dir();

}  // namespace brelto::app_config
