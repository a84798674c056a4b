#pragma once
// Readable frames in test failure messages.

#include <ostream>

#include "shell/window_state/window_frame.hpp"

namespace brelto::shell::window_state {

inline void PrintTo(const WindowFrame& f, std::ostream* os) {
  *os << "(" << f.x << ", " << f.y << ", " << f.width << " x " << f.height << ")";
}

}  // namespace brelto::shell::window_state
