#pragma once
// The arithmetic of window frames: physical to logical pixels, the minimum
// size, and placing a saved frame on the screens that are attached now.
//
// Edges and sizes are 32-bit in a frame, but every sum, corner and area is
// worked out in 64 bits, so frames at the ends of the range cannot wrap.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/result.hpp"
#include "platform/window.hpp"
#include "shell/window_state/window_frame.hpp"

namespace brelto::shell::window_state {

// The configured minimum size of window `main`; smaller frames are never
// remembered, saved or applied.
inline constexpr std::uint32_t kMinFrameWidth = 480;
inline constexpr std::uint32_t kMinFrameHeight = 400;

// A monitor's work area in logical pixels.
struct WorkArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const WorkArea&, const WorkArea&) = default;
};

// Nearest integer, halves away from zero, limited to the type's range;
// NaN gives 0.
std::int32_t round_to_i32(double value);
std::uint32_t round_to_u32(double value);

// The window's scale factor, but at least 1.0; 1.0 when it cannot be had.
double effective_scale(const Result<double>& reported);

bool meets_minimum_size(const WindowFrame& frame);

// The frame of a window in its normal state from its outer position and
// inner size in physical pixels; none below the minimum size.
std::optional<WindowFrame> frame_from_physical(platform::PhysicalPosition position, platform::PhysicalSize size,
                                               double scale);

// The stored frame in logical pixels (a physical one divided by `scale`);
// none when there is no frame or it is below the minimum size.
std::optional<WindowFrame> saved_frame_in_logical(const PersistedWindowState& state, double scale);

// The monitors' work areas divided by `scale` (the window's, not each
// monitor's own), in list order, without areas that come out empty.
std::vector<WorkArea> to_logical_work_areas(std::span<const platform::Monitor> monitors, double scale);

// True when each of the frame's four corner pixels lies on some work area.
bool fits_on_screens(const WindowFrame& frame, std::span<const WorkArea> areas);

// The area with the largest intersection with the frame; on equal
// intersections the later one, so with no overlap at all the last one.
// None for an empty list.
std::optional<WorkArea> choose_work_area(const WindowFrame& frame, std::span<const WorkArea> areas);

// The frame shrunk to the area where it is larger (or where the area is
// itself below the minimum size) and moved inside it.
WindowFrame fit_into(const WindowFrame& frame, const WorkArea& area);

// The frame to apply: unchanged when it fits on the screens, else fitted
// into the area it overlaps most. None when there are no work areas.
std::optional<WindowFrame> place_on_screens(const WindowFrame& frame, std::span<const WorkArea> areas);

}  // namespace brelto::shell::window_state
