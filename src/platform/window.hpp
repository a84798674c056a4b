#pragma once
// A window of the web-view framework, found by its label. Sizes and
// positions come back in physical pixels; the setters take logical pixels.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace brelto::platform {

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A monitor and its work area (the screen less task bars), in physical pixels.
struct Monitor {
  std::string name;
  PhysicalPosition work_position;
  PhysicalSize work_size;
  double scale_factor = 1.0;
};

// Settings of the web view inside a window.
struct WebViewSettings {
  bool browser_accelerator_keys = true;
  bool default_context_menus = true;
  bool general_autofill = true;
  bool password_autosave = true;
};

// A window icon: 8-bit RGBA pixels, row by row.
struct WindowIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// Checks that the pixels fill the size exactly.
Result<WindowIcon> make_window_icon(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  virtual Result<double> scale_factor() = 0;
  virtual Result<bool> is_fullscreen() = 0;
  virtual Result<bool> is_maximized() = 0;
  virtual Result<bool> is_minimized() = 0;
  virtual Result<PhysicalPosition> outer_position() = 0;
  virtual Result<PhysicalSize> inner_size() = 0;
  virtual Result<std::vector<Monitor>> available_monitors() = 0;

  virtual Status set_inner_size_logical(double width, double height) = 0;
  virtual Status set_outer_position_logical(double x, double y) = 0;
  virtual Status set_min_size_logical(double width, double height) = 0;
  virtual Status set_decorations(bool decorated) = 0;
  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status unminimize() = 0;
  virtual Status set_focus() = 0;
  // A window kind that cannot change its state this way says so.
  virtual Status maximize() { return fail("the window cannot be maximized"); }
  virtual Status unmaximize() { return fail("the window cannot be unmaximized"); }
  virtual Status minimize() { return fail("the window cannot be minimized"); }

  // The icon of the title bar and the task bar button.
  virtual Status set_icon(const WindowIcon& icon) {
    (void)icon;
    return fail("this window has no icon");
  }

  // Changes the settings of the window's web view.
  virtual Status update_webview_settings(const std::function<void(WebViewSettings&)>& change) = 0;
};

}  // namespace brelto::platform
