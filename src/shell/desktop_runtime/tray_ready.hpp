#pragma once
// Whether the page has created the tray icon. Set by the tray command and
// never cleared; closes of window `main` go to the tray only while set.

#include <atomic>

namespace brelto::shell {

inline std::atomic<bool> TRAY_READY{false};

}  // namespace brelto::shell
