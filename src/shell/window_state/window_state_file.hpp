#pragma once
// Keeping the frame of window `main` across runs: taking it from the
// window, writing it to `window-state.json` in the per-user configuration
// folder, and applying it at start-up. Nothing here fails to the caller:
// reading problems are silent, write and window failures are logged on
// `brelto_lib::window_state`.

#include <optional>
#include <string_view>

#include "platform/managed_state.hpp"
#include "platform/window.hpp"
#include "shell/window_state/main_window_frame_state.hpp"
#include "shell/window_state/window_frame.hpp"

namespace brelto::shell::window_state {

inline constexpr std::string_view kWindowStateFile = "window-state.json";
inline constexpr std::string_view kLogTarget = "brelto_lib::window_state";

// The current frame of window `main` in logical pixels, when there is a
// window, it is in its normal state (not full screen, maximised or
// minimised) and at least the minimum size.
std::optional<WindowFrame> read_main_window_frame(platform::Window* main);

// Replaces `window-state.json` with the frame (in logical pixels); without
// a frame nothing is written and the old file stays.
void save_main_window_state(const std::optional<WindowFrame>& frame);

// Applies the saved frame to window `main`, fitted onto the screens, and
// remembers it. `context` says when ("during setup", "after runtime ready")
// in the warning logged when the window refuses the new size or position.
void restore_main_window_state(platform::Window& main, platform::Managed<MainWindowFrameState>& state,
                               std::string_view context);

}  // namespace brelto::shell::window_state
