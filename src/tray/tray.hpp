#pragma once
// The tray icon the page asks for: created by the first labelling, only
// re-labelled afterwards. Its menu shows window `main` or quits; a left
// click or double click on it shows the window.

#include <atomic>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/tray.hpp"

namespace brelto::platform {
class AppHandle;
}

namespace brelto::tray {

inline constexpr std::string_view kTrayId = "brelto-tray";
inline constexpr std::string_view kTrayTooltip = "brelto";
inline constexpr std::string_view kShowItemId = "tray-show-window";
inline constexpr std::string_view kQuitItemId = "tray-quit";

// Set by every successful labelling and never cleared; closes of window
// `main` go to the tray only while set.
inline std::atomic<bool> TRAY_READY{false};

Status set_tray_menu_labels(platform::AppHandle& app, const std::string& show, const std::string& quit);

void handle_tray_menu_event(platform::AppHandle& app, const std::string& item_id);
void handle_tray_icon_event(platform::AppHandle& app, const platform::TrayIconEvent& event);

// Unminimises, shows and focuses window `main`; each step is tried even
// when an earlier one failed. Nothing without the window.
void show_main_window(platform::AppHandle& app);

}  // namespace brelto::tray
