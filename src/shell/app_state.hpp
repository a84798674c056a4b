#pragma once
// Managed state owned by the application shell (besides the window frame,
// which lives with window_state, the bridge child, with desktop_runtime, and
// the asset scope's roots, with asset_scope).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "startup_trace/startup_trace.hpp"

namespace brelto::shell {

using startup_trace::StartupTimingState;

// Markdown files named at launch, held until the page asks for them.
struct PendingMarkdownLaunch {
  static constexpr std::string_view state_name = "PendingMarkdownLaunch";
  std::vector<std::string> paths;
  bool page_ready = false;
};

// An update package downloaded and waiting to be installed at exit.
struct DownloadedUpdate {
  std::string version;
  std::filesystem::path package_path;
  std::uint64_t expected_length = 0;
};

struct AppUpdateState {
  static constexpr std::string_view state_name = "AppUpdateState";
  std::optional<DownloadedUpdate> pending;
};

}  // namespace brelto::shell
