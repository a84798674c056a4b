// Windows only: the subclass that applies the guard's decision to a native
// window. The Linux build leaves files ending in _windows.cpp out
// (src/CMakeLists.txt); there the plug-in's hook has no window to subclass.

#include <windows.h>
#include <commctrl.h>

#include "platform/window_menu_guard.hpp"

namespace brelto::platform {

LRESULT CALLBACK window_menu_guard_proc(HWND window, UINT message, WPARAM first, LPARAM second, UINT_PTR subclass_id,
                                        DWORD_PTR reference) {
  (void)subclass_id;
  (void)reference;
  switch (window_menu_guard_decision(message, static_cast<std::uintptr_t>(first))) {
    case MenuGuardDecision::Swallow:
      return 0;
    case MenuGuardDecision::RemoveAndPassOn:
      RemoveWindowSubclass(window, window_menu_guard_proc, kWindowMenuGuardSubclassId);
      break;
    case MenuGuardDecision::PassOn:
      break;
  }
  return DefSubclassProc(window, message, first, second);
}

// Run for every new web view with the window that holds it. Removing first
// keeps a window with several web views at one guard; failures are silent
// and leave an ordinary window.
void install_window_menu_guard(HWND window) {
  if (window == nullptr) return;
  RemoveWindowSubclass(window, window_menu_guard_proc, kWindowMenuGuardSubclassId);
  SetWindowSubclass(window, window_menu_guard_proc, kWindowMenuGuardSubclassId, 0);
}

}  // namespace brelto::platform
