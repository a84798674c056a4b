#pragma once
// Whether the page has created the tray icon (the flag lives with the tray).
// Closes of window `main` go to the tray only while set.

#include "tray/tray.hpp"

namespace brelto::shell {

using tray::TRAY_READY;

}  // namespace brelto::shell
