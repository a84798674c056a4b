#include "platform/window_menu_guard.hpp"

#include <gtest/gtest.h>

namespace brelto::platform {
namespace {

TEST(WindowMenuGuard, SwallowsOnlyWhatOpensTheWindowMenu) {
  using D = MenuGuardDecision;
  struct Case {
    std::uint32_t message;
    std::uintptr_t first_param;
    D expected;
  };
  const Case cases[] = {
      {0x00A4, 0, D::Swallow},          // right button down on the frame
      {0x00A5, 2, D::Swallow},          // ... up
      {0x00A6, 0, D::Swallow},          // ... double click
      {0x0106, 0x20, D::Swallow},       // Alt+Space
      {0x0106, 'a', D::PassOn},         // Alt+A reaches the page
      {0x0106, 0x2020, D::PassOn},
      {0x0112, 0xF100, D::Swallow},     // the menu key by keyboard
      {0x0112, 0xF10F, D::Swallow},     // the low four bits are the system's own
      {0x0112, 0xF120, D::PassOn},      // restore
      {0x0112, 0xF060, D::PassOn},      // close
      {0x0082, 0, D::RemoveAndPassOn},  // the window's last message
      {0x00A1, 0, D::PassOn},           // left button down on the frame
      {0x0104, 0x79, D::PassOn},        // the F10 key itself, before it becomes a command
      {0x0201, 0, D::PassOn},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_menu_guard_decision(c.message, c.first_param), c.expected)
        << std::hex << c.message << " " << c.first_param;
  }
}

TEST(WindowMenuGuard, PluginNameAndSubclassIdentity) {
  EXPECT_EQ(window_menu_guard_plugin().name, "brelto-window-menu-guard");
  EXPECT_EQ(kWindowMenuGuardSubclassId, 0x42520001u);
}

}  // namespace
}  // namespace brelto::platform
