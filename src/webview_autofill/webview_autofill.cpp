#include "webview_autofill/webview_autofill.hpp"

#include "platform/host.hpp"
#include "platform/runtime.hpp"

namespace brelto::webview_autofill {

namespace {

void switch_off(platform::AppHandle& app, const std::string& label) {
  auto window = app.window(label);
  if (!window) return;
  (void)window->update_webview_settings([](platform::WebViewSettings& webview) {
    webview.general_autofill = false;
    webview.password_autosave = false;
  });
}

}  // namespace

void disable_webview_autofill(platform::AppHandle& app, std::string label) {
  platform::EventLoop& loop = app.runtime().loop();
  // The web view is changed on the event loop only; already there, at once,
  // so nothing the loop serves next can see it still on.
  if (loop.on_loop_thread()) {
    switch_off(app, label);
    return;
  }
  loop.post([&app, label = std::move(label)] { switch_off(app, label); });
}

}  // namespace brelto::webview_autofill
