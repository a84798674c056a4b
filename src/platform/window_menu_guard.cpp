#include "platform/window_menu_guard.hpp"

namespace brelto::platform {

MenuGuardDecision window_menu_guard_decision(std::uint32_t message, std::uintptr_t first_param) {
  switch (message) {
    case kWmNcRButtonDown:
    case kWmNcRButtonUp:
    case kWmNcRButtonDblClk:
      return MenuGuardDecision::Swallow;
    case kWmSysChar:
      // Alt+Space.
      return first_param == 0x20 ? MenuGuardDecision::Swallow : MenuGuardDecision::PassOn;
    case kWmSysCommand:
      // The menu opened by keyboard (Alt alone, F10, Alt+Space).
      return (first_param & 0xFFF0) == kScKeyMenu ? MenuGuardDecision::Swallow : MenuGuardDecision::PassOn;
    case kWmNcDestroy:
      return MenuGuardDecision::RemoveAndPassOn;
    default:
      return MenuGuardDecision::PassOn;
  }
}

Plugin window_menu_guard_plugin() {
  // Here the windows are not native Win32 windows, so there is nothing to
  // subclass: the hook does nothing, as it does for any other window kind.
  return Plugin{kWindowMenuGuardPlugin, {}};
}

}  // namespace brelto::platform
