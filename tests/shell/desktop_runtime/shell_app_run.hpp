#pragma once
// A real (headless) application run with the shell's run-event handler:
// the shell's managed state, window `main` of 1000 x 700 and any more
// windows alike, one runtime worker, and every output line kept.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/headless_host.hpp"
#include "shell/app_state.hpp"
#include "shell/desktop_runtime/run_events.hpp"
#include "shell/desktop_runtime/ws_bridge_child.hpp"
#include "shell/window_state/main_window_frame_state.hpp"

namespace brelto::shell::testing {

// `feed` submits the lines of the test; the application is told to quit
// after it. Every output line, parsed.
inline std::vector<nlohmann::ordered_json> run_shell_app(AppUpdateState update_state,
                                                         const std::vector<std::string>& more_windows,
                                                         const std::function<void(platform::HeadlessApp&)>& feed) {
  platform::AppBuilder builder;
  builder.manage(WsBridgeChild{}).manage(window_state::MainWindowFrameState{}).manage(std::move(update_state));
  platform::AppContext context;
  platform::WindowConfig main;
  main.label = "main";
  main.width = 1000;
  main.height = 700;
  context.windows = {main};
  for (const auto& label : more_windows) {
    platform::WindowConfig other = main;
    other.label = label;
    context.windows.push_back(other);
  }
  std::vector<nlohmann::ordered_json> out;
  std::mutex mutex;
  platform::HeadlessOptions options;
  options.output = [&](std::string_view line) {
    std::lock_guard lock(mutex);
    out.push_back(nlohmann::ordered_json::parse(line));
  };
  options.runtime = {1, 1};
  platform::HeadlessApp app(std::move(builder), context, platform::KnownFolders{}, options);
  feed(app);
  app.submit_line(R"({"quit":true})");
  EXPECT_EQ(app.run(run_event_handler), 0);
  return out;
}

}  // namespace brelto::shell::testing
