/*
 * Routes the runtime's events to the shell's handlers. Ready restores the main window's frame,
 * moves and resizes of the main window remember it, and close and destroy save it. Exit saves the
 * frame, stops the ws-bridge child and installs any downloaded update. A focus event on any window
 * switches web view autofill off again. The remembered frame in MainWindowFrameState is the shared
 * state: window events update it, and the save paths fall back to it when the window can no longer
 * be read.
 */
#include "shell/desktop_runtime/run_events.hpp"

#include <type_traits>
#include <variant>

#include "app_updater/update_log.hpp"
#include "app_updater/update_package.hpp"
#include "log/log.hpp"
#include "settings/settings_store.hpp"
#include "shell/app_state.hpp"
#include "shell/desktop_runtime/tray_ready.hpp"
#include "shell/desktop_runtime/ws_bridge_child.hpp"
#include "shell/window_state/main_window_frame_state.hpp"
#include "shell/window_state/window_state_file.hpp"
#include "webview_autofill/webview_autofill.hpp"

namespace brelto::shell {

namespace {

constexpr std::string_view kMainLabel = "main";

using window_state::MainWindowFrameState;

void on_ready(platform::AppHandle& app) {
  auto main = app.window(kMainLabel);
  if (!main) return;
  window_state::restore_main_window_state(*main, app.state<MainWindowFrameState>(), "after runtime ready");
}

void on_close_requested(platform::AppHandle& app, platform::CloseRequest& close) {
  auto& frames = app.state<MainWindowFrameState>();
  auto main = app.window(kMainLabel);
  // The live frame is preferred; the remembered one is used when the window is gone or cannot be
  // read.
  auto frame = window_state::read_main_window_frame(main.get());
  if (!frame) frame = window_state::load_remembered_frame(frames);
  window_state::save_main_window_state(frame);

  // Read afresh on each close, so a choice saved moments earlier applies; a failed load counts as
  // unset.
  auto settings = settings::load_settings();
  std::optional<bool> close_to_tray = settings ? settings->close_to_tray : std::nullopt;

  // Without a ready tray the close proceeds whatever the setting says; the frame has already been
  // saved above.
  if (!TRAY_READY.load()) return;
  // true prevents the close and hides the window; unset prevents it and asks the page through
  // "close-to-tray-ask"; false lets the window close.
  if (close_to_tray == true) {
    close.prevent_close();
    if (main) (void)main->hide();
  } else if (!close_to_tray) {
    close.prevent_close();
    // When the prompt is not delivered, the close stays prevented and only a warning is logged.
    if (auto sent = app.emit_to(kMainLabel, "close-to-tray-ask", "null"); !sent) {
      log::warn("brelto_lib::tray", "Close-to-tray prompt was not delivered: {}", sent.error());
    }
  }
}

void on_main_window_event(platform::AppHandle& app, const platform::WindowEvent& event) {
  using Kind = platform::WindowEventKind;
  switch (event.kind) {
    case Kind::Moved:
    case Kind::Resized:
    case Kind::ScaleFactorChanged: {
      auto main = app.window(kMainLabel);
      if (auto frame = window_state::read_main_window_frame(main.get())) {
        window_state::remember_main_window_frame(app.state<MainWindowFrameState>(), *frame);
      }
      break;
    }
    case Kind::CloseRequested:
      if (event.close) on_close_requested(app, *event.close);
      break;
    case Kind::Destroyed:
      // A destroyed window can no longer be read, so the last remembered frame is saved.
      window_state::save_main_window_state(window_state::load_remembered_frame(app.state<MainWindowFrameState>()));
      break;
    default:
      break;
  }
}

// The update downloaded earlier, installed as the app exits when its package
// still reads back as the bytes that were verified.
void install_pending_update_at_exit(platform::AppHandle& app) {
  // Nothing is done when taking fails or no update is pending.
  auto taken = app_updater::take_downloaded_update(app.state<AppUpdateState>());
  if (!taken || !*taken) return;
  const app_updater::DownloadedUpdate& update = **taken;
  // The recorded size and SHA-256 are passed in. Any failure to read or match skips the install
  // with a warning, and the app exits without it.
  auto bytes = app_updater::read_downloaded_update(update.path, update.size, update.sha256);
  if (!bytes) {
    log::warn(app_updater::kUpdaterLogTarget, "the downloaded update could not be read, so the app exits without it");
    return;
  }
  log::debug(app_updater::kUpdaterLogTarget, "installing update {} as the app exits", update.version);
  if (auto installed = app_updater::install_update_package(app, update, *bytes); !installed) {
    log::warn(app_updater::kUpdaterLogTarget, "the downloaded update could not be installed on exit: {}",
              installed.error());
  }
}

void on_exit(platform::AppHandle& app) {
  // Saved from the remembered frame, since the main window may already be gone at exit.
  window_state::save_main_window_state(window_state::load_remembered_frame(app.state<MainWindowFrameState>()));

  {
    // The lock is held only inside this block while the child is stopped; a poisoned lock is
    // cleared first and the child is still stopped.
    auto bridge = app.state<WsBridgeChild>().lock();
    if (bridge.poisoned()) {
      log::warn("brelto_lib::desktop_runtime", "Recovered poisoned ws-bridge state during app exit");
      bridge.clear_poison();
    }
    stop_ws_bridge_child(*bridge);
  }

  // Runs last, after the frame is saved and the bridge child is stopped.
  install_pending_update_at_exit(app);
}

}  // namespace

void run_event_handler(platform::AppHandle& app, const platform::RunEvent& event) {
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, platform::run_event::Ready>) {
          on_ready(app);
        } else if constexpr (std::is_same_v<E, platform::WindowEvent>) {
          // Any window that gains focus has its web view's autofill switched
          // off again, whatever switched it back meanwhile.
          if (e.kind == platform::WindowEventKind::Focused && e.focused && app.window(e.label)) {
            // The window is looked up first, so a focus event for a window that no longer exists
            // is ignored.
            webview_autofill::disable_webview_autofill(app, e.label);
          }
          if (e.label == kMainLabel) on_main_window_event(app, e);
        } else if constexpr (std::is_same_v<E, platform::run_event::Exit>) {
          on_exit(app);
        }
      },
      event);
}

}  // namespace brelto::shell
