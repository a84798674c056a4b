#pragma once
// The guard that keeps the native window menu of a frameless window shut:
// right clicks on the frame, Alt+Space and the Alt or F10 menu key are
// swallowed. The decision is a pure function of the message, so it is the
// same code everywhere; only Windows subclasses its windows with it.

#include <cstdint>

#include "platform/host.hpp"

namespace brelto::platform {

inline constexpr std::uint32_t kWindowMenuGuardSubclassId = 0x42520001;
inline constexpr const char* kWindowMenuGuardPlugin = "brelto-window-menu-guard";

inline constexpr std::uint32_t kWmNcRButtonDown = 0x00A4;
inline constexpr std::uint32_t kWmNcRButtonUp = 0x00A5;
inline constexpr std::uint32_t kWmNcRButtonDblClk = 0x00A6;
inline constexpr std::uint32_t kWmSysChar = 0x0106;
inline constexpr std::uint32_t kWmSysCommand = 0x0112;
inline constexpr std::uint32_t kWmNcDestroy = 0x0082;
inline constexpr std::uintptr_t kScKeyMenu = 0xF100;

enum class MenuGuardDecision {
  Swallow,          // answered 0, not passed on
  RemoveAndPassOn,  // the guard removes itself, then the message goes on
  PassOn,           // to the next handler, unchanged
};

MenuGuardDecision window_menu_guard_decision(std::uint32_t message, std::uintptr_t first_param);

// The plug-in that installs the guard on the window of every web view.
Plugin window_menu_guard_plugin();

}  // namespace brelto::platform
