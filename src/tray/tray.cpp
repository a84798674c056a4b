/*
 * Creates or re-labels the tray icon and routes its events. set_tray_menu_labels builds a two-item
 * menu (show, quit), then either puts it on the icon already registered under kTrayId or creates
 * that icon with both handlers attached, and sets TRAY_READY after either path. The menu and icon
 * handlers end in show_main_window or an exit of the app.
 */
#include "tray/tray.hpp"

#include "log/log.hpp"
#include "platform/host.hpp"

namespace brelto::tray {

namespace {

constexpr std::string_view kTrayLogTarget = "brelto_lib::tray";

platform::TrayMenu tray_menu(const std::string& show, const std::string& quit) {
  return platform::TrayMenu{{platform::TrayMenuItem{std::string(kShowItemId), show, true, std::nullopt},
                             platform::TrayMenuItem{std::string(kQuitItemId), quit, true, std::nullopt}}};
}

}  // namespace

Status set_tray_menu_labels(platform::AppHandle& app, const std::string& show, const std::string& quit) {
  platform::TrayMenu menu = tray_menu(show, quit);
  platform::TrayHost* host = platform::tray_host(app);
  // Without a tray host nothing is created and TRAY_READY keeps its value.
  if (host == nullptr) return fail("Failed to create the tray icon: this host has no notification area");
  // An icon that already exists only gets the new menu; its tooltip and handlers stay as they were
  // when it was created.
  if (auto existing = host->tray_by_id(std::string(kTrayId))) {
    if (auto relabelled = existing->set_menu(std::move(menu)); !relabelled) {
      return fail("Failed to re-label the tray menu: " + relabelled.error());
    }
  } else {
    platform::TrayIconOptions icon_request;
    icon_request.id = std::string(kTrayId);
    icon_request.tooltip = std::string(kTrayTooltip);
    icon_request.menu = std::move(menu);
    // Left click is kept from opening the menu; handle_tray_icon_event shows the window on it
    // instead.
    icon_request.menu_on_left_click = false;
    // The application carries no default window icon of its own yet.
    icon_request.icon_rgba = std::nullopt;
    icon_request.on_menu_event = handle_tray_menu_event;
    icon_request.on_icon_event = handle_tray_icon_event;
    if (auto created = host->create_tray(std::move(icon_request)); !created) {
      return fail("Failed to create the tray icon: " + created.error());
    }
  }
  TRAY_READY.store(true);
  log::debug(kTrayLogTarget, "Tray menu labelled ({} / {})", show, quit);
  return {};
}

void handle_tray_menu_event(platform::AppHandle& app, const std::string& item_id) {
  if (item_id == kQuitItemId) {
    // Exits with code 0; an item id other than the two known ones is ignored.
    app.exit(0);
  } else if (item_id == kShowItemId) {
    show_main_window(app);
  }
}

void handle_tray_icon_event(platform::AppHandle& app, const platform::TrayIconEvent& event) {
  using Kind = platform::TrayIconEvent::Kind;
  if (event.button != platform::MouseButton::Left) return;
  // A single click counts only on the button's release, so a press alone does nothing; a left
  // double click also shows the window.
  const bool released_click = event.kind == Kind::Click && event.state == platform::MouseButtonState::Up;
  if (released_click || event.kind == Kind::DoubleClick) show_main_window(app);
}

void show_main_window(platform::AppHandle& app) {
  auto main = app.window("main");
  if (!main) return;
  (void)main->unminimize();
  (void)main->show();
  (void)main->set_focus();
}

}  // namespace brelto::tray
