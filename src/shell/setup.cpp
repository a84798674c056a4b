/*
 * Runs the one-time setup once the event loop is running: it records the roots, sets up logging,
 * adds plugins, prepares window `main`, applies the icon and starts background threads. Any
 * failing status returns at once and skips the later steps. The font thread and start-up tasks run
 * once per process, but the bridge start-up thread is spawned on every call to setup.
 */
#include "shell/setup.hpp"

#include <mutex>

#include "app_config/config_roots.hpp"
#include "app_icon/app_icon.hpp"
#include "fonts/font_prefetch.hpp"
#include "log/log.hpp"
#include "logging/setup_logging.hpp"
#include "platform/app_folders.hpp"
#include "plugins/plugins_watcher.hpp"
#include "settings/settings_store.hpp"
#include "shell/desktop_runtime/named_thread.hpp"
#include "shell/desktop_runtime/startup_tasks.hpp"
#include "shell/desktop_runtime/ws_bridge_startup.hpp"
#include "shell/window_state/main_window_frame_state.hpp"
#include "shell/window_state/window_state_file.hpp"
#include "vault_doctor/paths.hpp"
#include "webview_autofill/webview_autofill.hpp"

namespace brelto::shell {

namespace {

// A framework plugin added by name with no web-view hook.
Status add_framework_plugin(platform::AppHandle& app, const char* name) {
  return app.add_plugin(platform::Plugin{name, {}});
}

void prepare_main_window(platform::AppHandle& app) {
  // Each step looks the window up afresh; a failed request skips the step.
  if (auto main = app.window("main")) (void)main->set_decorations(false);
  // Autofill is disabled only while window `main` exists at this point.
  if (app.window("main")) webview_autofill::disable_webview_autofill(app, "main");
  // Restores the saved frame from the shared MainWindowFrameState; "during setup" is the context
  // label passed along.
  if (auto main = app.window("main")) {
    window_state::restore_main_window_state(*main, app.state<window_state::MainWindowFrameState>(), "during setup");
  }
  // The window is shown and focused last, after its decorations and frame are set.
  if (auto main = app.window("main")) {
    (void)main->unminimize();
    (void)main->show();
    (void)main->set_focus();
  }
}

}  // namespace

Status setup_hook(platform::AppHandle& app) {
  const auto& paths = app.paths();
  // Without an app data folder, no configuration root is recorded.
  if (paths.app_data) app_config::register_app_config_root(*paths.app_data);
  if (paths.app_cache) {
    auto root = *paths.app_cache / "brelto";
    // The cache root is set only when "<cache>/brelto" is an absolute path.
    if (root.is_absolute()) platform::APP_CACHE_ROOT.set(root);
  }
  // If setup fails, its status is returned, and neither the font thread nor the plugin watcher
  // starts.
  if (auto status = setup(app); !status) return status;
  // The font thread fetches the fonts once per process; a plugins folder
  // that cannot be watched does not stop the app.
  static std::once_flag font_thread;
  // The lambda runs at most once per process, even if setup_hook runs again.
  std::call_once(font_thread, [&app] { fonts::start_font_thread(app.paths().app_data); });
  // A failed plugin watcher is only logged; setup still succeeds.
  if (auto watching = plugins::start_plugins_watcher(app); !watching) {
    log::warn("brelto_lib", "Plugin watcher not started: {}", watching.error());
  }
  return {};
}

Status setup(platform::AppHandle& app) {
  // Settings that cannot be read count as all unset.
  settings::Settings settings = settings::load_settings().value_or(settings::Settings{});

  // Logging is configured from the settings and the executable and log folders; a failure stops
  // setup here.
  auto logging = logging::setup_logging({settings.logging_enabled, settings.logging_level},
                                        {app.paths().executable_dir, app.paths().app_log});
  if (!logging) return logging;
  // The log plugin is added only when logging resolved to a non-empty directory.
  if (logging::read_log_state().directory != "") {
    if (auto added = add_framework_plugin(app, "log"); !added) return added;
  }

  vault_doctor::init_doctor_root(app);

  // The dialog plugin is required: a failure here stops setup.
  if (auto added = add_framework_plugin(app, "dialog"); !added) return added;

  // A missing resource folder is only logged, and RESOURCE_DIR is left unset.
  if (app.paths().resource_dir) {
    platform::RESOURCE_DIR.set(*app.paths().resource_dir);
  } else {
    log::warn("brelto_lib", "Resource directory unavailable; the MCP server lookup goes on with its other candidate paths: {}",
              "no resources folder beside the executable");
  }

  // The deep-link schemes listed in the application context are registered here; a failure stops
  // setup.
  if (auto registered = app.register_deep_link_schemes(app.context().deep_link_schemes); !registered) {
    return registered;
  }
  // The updater, process and opener plugins are added in that order; the first failure stops
  // setup.
  for (const char* plugin : {"updater", "process", "opener"}) {
    if (auto added = add_framework_plugin(app, plugin); !added) return added;
  }

  prepare_main_window(app);

  // The icon is applied in its "light" form; a failure is returned.
  if (auto icon = app_icon::apply_app_icon(app, "light"); !icon) return icon;

  // Once per process, whatever calls setup again.
  static std::once_flag startup_tasks;
  std::call_once(startup_tasks, [&app] { start_startup_tasks(app.paths().profile); });

  // Not waited for: the page may already run commands while it starts the
  // bridge.
  spawn_named_thread(std::string(kWsBridgeStartupThread), [&app] { start_ws_bridge_at_startup(app); });
  // The bridge thread captures `app` by reference; named threads are joined before the application
  // goes.
  return {};
}

}  // namespace brelto::shell
