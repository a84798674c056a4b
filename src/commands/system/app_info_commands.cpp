/*
 * Registers the page's application commands, most as small lambdas that answer from fixed values,
 * the app context or app_info, and carries out the title-bar double click. For that, the
 * configured action is read on each call, and zoom asks the window whether it is maximised before
 * choosing which way to toggle.
 */
#include "commands/system/app_info_commands.hpp"

#include "app_info/app_info.hpp"
#include "dispatch/command_registry.hpp"

namespace brelto::commands {

Status perform_titlebar_double_click(platform::Window& window) {
  switch (app_info::titlebar_double_click_action()) {
    case app_info::TitlebarAction::Nothing:
      return {};
    case app_info::TitlebarAction::Minimize:
      return window.minimize();
    case app_info::TitlebarAction::Zoom: {
      auto maximized = window.is_maximized();
      // If the maximised state cannot be read, the window is left as it is and the error is
      // returned.
      if (!maximized) return fail(std::move(maximized).error());
      return *maximized ? window.unmaximize() : window.maximize();
    }
  }
  // Reached only when the action holds a value outside the three enumerators, and then nothing
  // happens.
  return {};
}

void register_app_info_commands(dispatch::CommandRegistry& registry) {
  registry.add("get_host_platform", {}, [] { return std::string("linux"); });
  // Handlers that need the app or the calling window take a CallContext as their first parameter;
  // the empty key list means the page passes no arguments.
  registry.add("get_app_version", {}, [](const dispatch::CallContext& call) { return call.app.context().version; });
  registry.add("get_build_number", {},
               [](const dispatch::CallContext& call) { return app_info::build_label(call.app.context().version); });
  // There is no package identity to ask for here.
  registry.add("is_running_as_packaged_app", {}, [] { return false; });
  registry.add("is_running_in_flatpak", {}, [] { return app_info::is_running_in_flatpak(); });
  // Always replies with the fixed error text, so the page gets a failure rather than empty data.
  registry.add("get_process_memory_snapshot", {}, []() -> Status { return fail(kMemorySnapshotUnavailable); });
  registry.add("exit_app", {}, [](const dispatch::CallContext& call) { call.app.exit(0); });
  registry.add("relaunch_app", {}, [](const dispatch::CallContext& call) { call.app.restart(); });
  registry.add("perform_current_window_titlebar_double_click", {}, [](const dispatch::CallContext& call) -> Status {
    // The window acted on is the one the call came from, found by its label.
    auto window = call.app.window(call.window_label);
    if (!window) return fail("window not found: " + call.window_label);
    return perform_titlebar_double_click(*window);
  });
}

}  // namespace brelto::commands
