#pragma once
// The last good frame of window `main` while the application runs: read
// from the window in its normal state, or applied by a restore. Saved to
// disk when the window closes or the application exits, when the window
// itself can no longer give one (maximised, minimised, gone).

#include <optional>
#include <string_view>

#include "platform/managed_state.hpp"
#include "shell/window_state/window_frame.hpp"

namespace brelto::shell::window_state {

struct MainWindowFrameState {
  static constexpr std::string_view state_name = "MainWindowFrameState";
  std::optional<WindowFrame> frame;
};

// Both take the lock only for the copy. A poisoned lock makes remembering
// store nothing and loading yield no frame.
void remember_main_window_frame(platform::Managed<MainWindowFrameState>& state, const WindowFrame& frame);
std::optional<WindowFrame> load_remembered_frame(platform::Managed<MainWindowFrameState>& state);

}  // namespace brelto::shell::window_state
