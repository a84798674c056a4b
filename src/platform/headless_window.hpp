#pragma once
// A window of the headless host: every property is recorded state, so the
// code above it runs exactly as it would against a real window, and tests
// and the channel can look at what it did.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "json/value_fwd.hpp"
#include "platform/app_context.hpp"
#include "platform/window.hpp"

namespace brelto::platform {

struct HeadlessWindowState {
  std::string label;
  std::string title;
  PhysicalPosition position;  // outer position; the headless window has no frame
  PhysicalSize size;          // inner size
  double scale_factor = 1.0;
  double min_width = 0;  // logical
  double min_height = 0;
  bool visible = true;
  bool focused = false;
  bool minimized = false;
  bool maximized = false;
  bool fullscreen = false;
  bool decorations = true;
  WebViewSettings webview;
  // The last icon set, if any.
  std::optional<WindowIcon> icon;
};

class HeadlessWindow final : public Window {
 public:
  HeadlessWindow(const WindowConfig& config, double scale_factor,
                 std::shared_ptr<const std::vector<Monitor>> monitors);

  const std::string& label() const override { return label_; }

  Result<double> scale_factor() override;
  Result<bool> is_fullscreen() override;
  Result<bool> is_maximized() override;
  Result<bool> is_minimized() override;
  Result<PhysicalPosition> outer_position() override;
  Result<PhysicalSize> inner_size() override;
  Result<std::vector<Monitor>> available_monitors() override;

  Status set_inner_size_logical(double width, double height) override;
  Status set_outer_position_logical(double x, double y) override;
  Status set_min_size_logical(double width, double height) override;
  Status set_decorations(bool decorated) override;
  Status show() override;
  Status hide() override;
  Status unminimize() override;
  Status set_focus() override;
  Status maximize() override;
  Status unmaximize() override;
  Status minimize() override;
  Status update_webview_settings(const std::function<void(WebViewSettings&)>& change) override;
  Status set_icon(const WindowIcon& icon) override;

  // Changes made from outside (the channel's injected window events).
  void change(const std::function<void(HeadlessWindowState&)>& edit);
  HeadlessWindowState snapshot() const;
  json::Value describe() const;

 private:
  const std::string label_;
  std::shared_ptr<const std::vector<Monitor>> monitors_;
  mutable std::mutex mutex_;
  HeadlessWindowState state_;
};

}  // namespace brelto::platform
