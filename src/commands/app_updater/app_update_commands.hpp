#pragma once
// Bodies of the page commands check_for_app_update, download_app_update,
// install_downloaded_app_update and download_app_update_package.

#include <optional>
#include <string>

#include "app_updater/app_update_info.hpp"
#include "base/result.hpp"
#include "platform/channel.hpp"
#include "platform/host.hpp"

namespace brelto::dispatch {
class CommandRegistry;
}

namespace brelto::commands {

// The update newer than the running version, or none.
Result<std::optional<app_updater::AppUpdateInfo>> check_for_app_update(platform::AppHandle& app);

// Checks again, downloads the package of `expected_version` with progress
// on `on_event`, verifies, saves and holds it.
Status download_app_update(platform::AppHandle& app, const std::string& expected_version,
                           const platform::ChannelRef& on_event);

// Installs the held update now.
Status install_downloaded_app_update(platform::AppHandle& app);

void register_app_update_commands(dispatch::CommandRegistry& registry);

}  // namespace brelto::commands
