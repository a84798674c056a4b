#pragma once
// The web view must not offer to fill in or save form data: general
// autofill and password saving are switched off in a window's web view,
// at setup for window `main` and again whenever any window gains focus.

#include <string>

namespace brelto::platform {
class AppHandle;
}

namespace brelto::webview_autofill {

// Any thread; the change is made on the event loop. A window that is gone
// by then, or a web view that refuses, is left as it is.
void disable_webview_autofill(platform::AppHandle& app, std::string label);

}  // namespace brelto::webview_autofill
