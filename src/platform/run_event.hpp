#pragma once
// What the event loop reports to the application's run-event handler.

#include <string>
#include <variant>

namespace brelto::platform {

// Handed to the handler of a close request; preventing the close keeps the
// window open.
class CloseRequest {
 public:
  void prevent_close() { prevented_ = true; }
  bool prevented() const { return prevented_; }

 private:
  bool prevented_ = false;
};

enum class WindowEventKind { Moved, Resized, ScaleFactorChanged, CloseRequested, Destroyed, Focused, Other };

struct WindowEvent {
  std::string label;
  WindowEventKind kind = WindowEventKind::Other;
  bool focused = false;               // Focused: gained (true) or lost (false)
  CloseRequest* close = nullptr;      // CloseRequested only
};

namespace run_event {
struct Ready {};
struct ExitRequested {
  int code = 0;
};
struct Exit {};
}  // namespace run_event

using RunEvent = std::variant<run_event::Ready, WindowEvent, run_event::ExitRequested, run_event::Exit>;

}  // namespace brelto::platform
