#pragma once
// The notification-area icon, as the framework offers it: one icon per id
// with a tooltip, an optional image, a menu of plain items, and the
// handlers the framework calls for menu choices and mouse events on it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace brelto::platform {

class AppHandle;

struct TrayMenuItem {
  std::string id;
  std::string label;
  bool enabled = true;
  std::optional<std::string> accelerator;
};

struct TrayMenu {
  std::vector<TrayMenuItem> items;
};

enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Down, Up };

// What happens on the icon: clicks (reported on press and on release),
// double clicks, and the pointer entering, moving over or leaving it.
struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  Kind kind = Kind::Click;
  MouseButton button = MouseButton::Left;
  MouseButtonState state = MouseButtonState::Up;
};

using TrayMenuHandler = std::function<void(AppHandle&, const std::string& item_id)>;
using TrayIconHandler = std::function<void(AppHandle&, const TrayIconEvent&)>;

struct TrayIconOptions {
  std::string id;
  std::string tooltip;
  TrayMenu menu;
  // The menu opens on a left click too when set.
  bool menu_on_left_click = true;
  // RGBA pixels of the image; none when the application has no icon.
  std::optional<std::vector<unsigned char>> icon_rgba;
  TrayMenuHandler on_menu_event;
  TrayIconHandler on_icon_event;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual const std::string& id() const = 0;
  virtual Status set_menu(TrayMenu menu) = 0;
};

// What a host with a notification area implements beside AppHandle.
class TrayHost {
 public:
  virtual ~TrayHost() = default;
  virtual std::shared_ptr<TrayIcon> tray_by_id(const std::string& id) = 0;
  virtual Result<std::shared_ptr<TrayIcon>> create_tray(TrayIconOptions icon_request) = 0;
};

// The application's tray host; null when the host has no notification area.
TrayHost* tray_host(AppHandle& app);

}  // namespace brelto::platform
