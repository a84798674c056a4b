#pragma once
// The update package downloaded and verified in this run, held until it is
// installed (by the page, or as the app exits). At most one at a time.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app_updater/update_metadata.hpp"
#include "base/result.hpp"
#include "platform/managed_state.hpp"

namespace brelto::app_updater {

struct DownloadedUpdate {
  AvailableUpdate update;
  std::string version;
  std::filesystem::path path;
  std::uint64_t size = 0;
  // The SHA-256 of the bytes whose signature verified: what is installed
  // later must still be exactly them.
  std::string sha256;
};

struct AppUpdateState {
  static constexpr std::string_view state_name = "AppUpdateState";
  std::optional<DownloadedUpdate> pending;
};

// Drops the update held before, if any, and holds this one.
void store_downloaded_update(platform::Managed<AppUpdateState>& state, DownloadedUpdate update);

// Moves the held update out, leaving none; "The downloaded update state is
// unusable" when the lock is poisoned.
Result<std::optional<DownloadedUpdate>> take_downloaded_update(platform::Managed<AppUpdateState>& state);

}  // namespace brelto::app_updater
