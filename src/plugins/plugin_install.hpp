#pragma once
// The plugins folder and what changes it: installing a plugin from a source
// (built in a ".staging-<uuid>" folder beside the installed plugins, then
// renamed into place, so a plugin folder never holds a mix of versions),
// replacing an installed version, and removing one. Blocking.

#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "plugins/installed_plugins.hpp"
#include "plugins/plugin_error.hpp"

namespace brelto::platform {
class AppHandle;
}

namespace brelto::plugins {

inline constexpr std::string_view kPluginsFolderName = "plugins";

// <app data>/plugins (not created). The failure is already the page's error
// text: "brelto:plugin:io: the app data directory is unavailable: {}".
Result<std::filesystem::path> plugins_dir(const platform::AppHandle& app);

// A fresh ".staging-<uuid v4>" path inside `plugins_folder` (not created).
std::filesystem::path new_staging_path(const std::filesystem::path& plugins_folder);

// Installs `source` (already normalised) as the folder named after its
// manifest's id, and gives that folder's record. Leaves no staging folder
// behind; a failed install leaves the installed version in place.
PluginResult<InstalledPluginInfo> install_plugin_files(const std::filesystem::path& plugins_folder,
                                                       const std::filesystem::path& source);

// Moves the staged `content_root` to `plugin_folder`, setting an installed
// version aside first (and back when the move in fails).
PluginResult<void> move_plugin_into_place(const std::filesystem::path& plugin_folder, bool existed,
                                          const std::filesystem::path& content_root);

// Removes the installed plugin `id` with everything in it.
PluginResult<void> remove_installed_plugin(const std::filesystem::path& plugins_folder, std::string_view id);

}  // namespace brelto::plugins
