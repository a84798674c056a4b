/*
 * Keeps one window's geometry and flags as a HeadlessWindowState behind a mutex: each setter edits
 * that state, each getter and snapshot() copies from it, and describe() turns a snapshot into the
 * JSON the channel reports. Sizes and positions arrive in logical units and are stored as physical
 * pixels, scaled, rounded and clamped to the target integer type. The monitor list is shared,
 * const, and read without the lock. change() lets the host edit any field under the same lock.
 */
#include "platform/headless_window.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/digest.hpp"

namespace brelto::platform {

namespace {
// Rounds logical × scale to the nearest pixel and clamps into T: 800.3 at scale 1.5 is 1200.45,
// stored as 1200, while -10 into uint32_t becomes 0.
template <class T>
T to_physical(double logical, double scale) {
  double value = std::round(logical * scale);
  // NaN is the only value unequal to itself; it maps to 0 because casting it to an integer is
  // undefined.
  if (!(value == value)) return 0;  // NaN
  // Out-of-range values saturate instead of being cast, since that cast would also be undefined.
  if (value < static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (value > static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(value);
}
}  // namespace

HeadlessWindow::HeadlessWindow(const WindowConfig& config, double scale_factor,
                               std::shared_ptr<const std::vector<Monitor>> monitors)
    : label_(config.label), monitors_(std::move(monitors)) {
  state_.label = config.label;
  state_.title = config.title;
  state_.scale_factor = scale_factor;
  // The configured size is logical: at scale 2 a width of 800 is stored as 1600 pixels.
  state_.size = {to_physical<std::uint32_t>(config.width, scale_factor),
                 to_physical<std::uint32_t>(config.height, scale_factor)};
  // Minimums stay in logical units; only set_inner_size_logical applies them.
  state_.min_width = config.min_width;
  state_.min_height = config.min_height;
  state_.decorations = config.decorations;
  state_.visible = config.visible;
  // A new window is centred on the first monitor's work area.
  if (monitors_ && !monitors_->empty()) {
    const Monitor& first = monitors_->front();
    // Centres within the work area but never before its origin: a 1920-wide area at x 0 and a
    // 1600-wide window give 160, while a window wider than the area sits at the origin. The 64-bit
    // subtraction gives a negative offset instead of an unsigned wrap.
    auto centre = [](std::int32_t origin, std::uint32_t area, std::uint32_t extent) {
      std::int64_t offset = (static_cast<std::int64_t>(area) - static_cast<std::int64_t>(extent)) / 2;
      return static_cast<std::int32_t>(std::max<std::int64_t>(origin, origin + offset));
    };
    state_.position = {centre(first.work_position.x, first.work_size.width, state_.size.width),
                       centre(first.work_position.y, first.work_size.height, state_.size.height)};
  }
}

Result<double> HeadlessWindow::scale_factor() {
  std::lock_guard lock(mutex_);
  return state_.scale_factor;
}
Result<bool> HeadlessWindow::is_fullscreen() {
  std::lock_guard lock(mutex_);
  return state_.fullscreen;
}
Result<bool> HeadlessWindow::is_maximized() {
  std::lock_guard lock(mutex_);
  return state_.maximized;
}
Result<bool> HeadlessWindow::is_minimized() {
  std::lock_guard lock(mutex_);
  return state_.minimized;
}
// Position and size come back in physical pixels, as stored.
Result<PhysicalPosition> HeadlessWindow::outer_position() {
  std::lock_guard lock(mutex_);
  return state_.position;
}
Result<PhysicalSize> HeadlessWindow::inner_size() {
  std::lock_guard lock(mutex_);
  return state_.size;
}
Result<std::vector<Monitor>> HeadlessWindow::available_monitors() {
  // Needs no lock because the list is const and shared; it is absent only when the window was
  // built without one.
  if (!monitors_) return fail("no monitors are attached");
  return *monitors_;
}

Status HeadlessWindow::set_inner_size_logical(double width, double height) {
  std::lock_guard lock(mutex_);
  // Minimums apply in logical units before scaling: with a minimum width of 400 at scale 1.5, a
  // request of 300 becomes 600 pixels.
  double w = std::max(width, state_.min_width);
  double h = std::max(height, state_.min_height);
  state_.size = {to_physical<std::uint32_t>(w, state_.scale_factor), to_physical<std::uint32_t>(h, state_.scale_factor)};
  return {};
}

Status HeadlessWindow::set_outer_position_logical(double x, double y) {
  std::lock_guard lock(mutex_);
  state_.position = {to_physical<std::int32_t>(x, state_.scale_factor), to_physical<std::int32_t>(y, state_.scale_factor)};
  return {};
}

// Only records the minimum; the current size stays as it is until the next resize.
Status HeadlessWindow::set_min_size_logical(double width, double height) {
  std::lock_guard lock(mutex_);
  state_.min_width = width;
  state_.min_height = height;
  return {};
}

Status HeadlessWindow::set_decorations(bool decorated) {
  std::lock_guard lock(mutex_);
  state_.decorations = decorated;
  return {};
}

Status HeadlessWindow::show() {
  std::lock_guard lock(mutex_);
  state_.visible = true;
  return {};
}

// Hiding also drops focus, and show() does not restore it.
Status HeadlessWindow::hide() {
  std::lock_guard lock(mutex_);
  state_.visible = false;
  state_.focused = false;
  return {};
}

Status HeadlessWindow::unminimize() {
  std::lock_guard lock(mutex_);
  state_.minimized = false;
  return {};
}

Status HeadlessWindow::set_focus() {
  std::lock_guard lock(mutex_);
  state_.focused = true;
  return {};
}

// Maximizing also clears minimized.
Status HeadlessWindow::maximize() {
  std::lock_guard lock(mutex_);
  state_.maximized = true;
  state_.minimized = false;
  return {};
}

Status HeadlessWindow::unmaximize() {
  std::lock_guard lock(mutex_);
  state_.maximized = false;
  return {};
}

// Minimizing drops focus and leaves maximized set.
Status HeadlessWindow::minimize() {
  std::lock_guard lock(mutex_);
  state_.minimized = true;
  state_.focused = false;
  return {};
}

// The callback runs while the lock is held, so it must not call back into this window.
Status HeadlessWindow::update_webview_settings(const std::function<void(WebViewSettings&)>& change) {
  std::lock_guard lock(mutex_);
  change(state_.webview);
  return {};
}

// Same rule as update_webview_settings: `edit` runs under the lock and must not reenter this
// window.
void HeadlessWindow::change(const std::function<void(HeadlessWindowState&)>& edit) {
  std::lock_guard lock(mutex_);
  edit(state_);
}

HeadlessWindowState HeadlessWindow::snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

Status HeadlessWindow::set_icon(const WindowIcon& icon) {
  // Checked before locking: the pixels must be exactly width × height × 4 bytes of RGBA, so a 64 ×
  // 64 icon needs 16384; the product is formed in std::size_t.
  if (icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) return fail("the icon's pixels do not fill its size");
  std::lock_guard lock(mutex_);
  state_.icon = icon;
  return {};
}

json::Value HeadlessWindow::describe() const {
  // Built from one snapshot, so every field comes from the same moment and the JSON is assembled
  // without holding the lock.
  HeadlessWindowState s = snapshot();
  return {
      {"label", s.label},
      {"title", s.title},
      {"x", s.position.x},
      {"y", s.position.y},
      {"width", s.size.width},
      {"height", s.size.height},
      {"scale_factor", s.scale_factor},
      {"min_width", s.min_width},
      {"min_height", s.min_height},
      {"visible", s.visible},
      {"focused", s.focused},
      {"minimized", s.minimized},
      {"maximized", s.maximized},
      {"fullscreen", s.fullscreen},
      {"decorations", s.decorations},
      // The icon as its size and the SHA-256 of its pixels.
      {"icon", s.icon ? json::Value{{"width", s.icon->width},
                                    {"height", s.icon->height},
                                    {"rgba_sha256", sha256_hex(std::string_view(
                                                        reinterpret_cast<const char*>(s.icon->rgba.data()),
                                                        s.icon->rgba.size()))}}
                      : json::Value(nullptr)},
      {"webview",
       {{"browser_accelerator_keys", s.webview.browser_accelerator_keys},
        {"default_context_menus", s.webview.default_context_menus},
        {"general_autofill", s.webview.general_autofill},
        {"password_autosave", s.webview.password_autosave}}},
  };
}

}  // namespace brelto::platform
