/*
 * Stores and reads the one remembered frame in the shared managed state, holding its lock only for
 * the copy and doing nothing when the lock is poisoned.
 */
#include "shell/window_state/main_window_frame_state.hpp"

namespace brelto::shell::window_state {

void remember_main_window_frame(platform::Managed<MainWindowFrameState>& state, const WindowFrame& frame) {
  auto guard = state.lock();
  if (guard.poisoned()) return;
  guard->frame = frame;
}

std::optional<WindowFrame> load_remembered_frame(platform::Managed<MainWindowFrameState>& state) {
  auto guard = state.lock();
  if (guard.poisoned()) return std::nullopt;
  return guard->frame;
}

}  // namespace brelto::shell::window_state
