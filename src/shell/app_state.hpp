#pragma once
// Managed state owned by the application shell (besides the window frame,
// which lives with window_state, the bridge child, with desktop_runtime, and
// the asset scope's roots, with asset_scope, and the downloaded update,
// with app_updater).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_updater/app_update_state.hpp"
#include "startup_trace/startup_trace.hpp"

namespace brelto::shell {

using startup_trace::StartupTimingState;

// Markdown files named at launch, held until the page asks for them.
struct PendingMarkdownLaunch {
  static constexpr std::string_view state_name = "PendingMarkdownLaunch";
  std::vector<std::string> paths;
  bool page_ready = false;
};

// The update package downloaded and waiting to be installed.
using app_updater::AppUpdateState;

}  // namespace brelto::shell
