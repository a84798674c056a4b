#pragma once
// The frame of window `main` as the application keeps and stores it, and
// the record of `window-state.json`. Frames are in logical pixels.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "json/record_fields.hpp"

namespace brelto::shell::window_state {

// Outer left and top edge (window frame included), inner (client) size.
struct WindowFrame {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const WindowFrame&, const WindowFrame&) = default;
};

// The unit a stored frame is in. Files written before frames were kept in
// logical pixels carry no unit and count as physical.
enum class CoordinateSpace { Physical, Logical };

struct PersistedWindowState {
  std::optional<WindowFrame> main;
  CoordinateSpace coordinate_space = CoordinateSpace::Physical;
};

}  // namespace brelto::shell::window_state

namespace brelto::json {

template <>
struct Record<shell::window_state::WindowFrame> {
  using WindowFrame = shell::window_state::WindowFrame;
  static constexpr std::string_view name = "WindowFrame";
  static constexpr auto fields = std::tuple{
      field("x", &WindowFrame::x),
      field("y", &WindowFrame::y),
      field("width", &WindowFrame::width),
      field("height", &WindowFrame::height),
  };
};

template <>
struct Enum<shell::window_state::CoordinateSpace> {
  using CoordinateSpace = shell::window_state::CoordinateSpace;
  static constexpr std::string_view name = "CoordinateSpace";
  static constexpr std::array variants{
      std::pair{CoordinateSpace::Physical, std::string_view{"physical"}},
      std::pair{CoordinateSpace::Logical, std::string_view{"logical"}},
  };
};

template <>
struct Record<shell::window_state::PersistedWindowState> {
  using PersistedWindowState = shell::window_state::PersistedWindowState;
  static constexpr std::string_view name = "PersistedWindowState";
  static constexpr auto fields = std::tuple{
      field("main", &PersistedWindowState::main),
      field("coordinate_space", &PersistedWindowState::coordinate_space).defaulted(),
  };
};

}  // namespace brelto::json
